#!/usr/bin/python3
"""quodrel-batch.exe keeps nothing per case but what protects the tables of earlier cases: the
peak resident memory of a batch of 10,000 one-point cases, run under wine, is within 512 KB of
one of 1,000 (it grew by about 600 bytes a case, a console handler and a record of each case).

    windows_batch_memory.py EMULATOR QUODREL-BATCH.EXE
"""
import os
import subprocess
import sys
import tempfile

def peak_kb(command, cases):
    """The peak resident memory of the batch, in KB, as GNU time reports it (a Python process
    would count its own memory, which is more than the batch's under wine)."""
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "cases.txt"), "w") as cases_file:
            for line in range(1, cases + 1):
                cases_file.write(f"100 2 1 0.05 10 10 p{line} r{line}\n")
        status = subprocess.call(["/usr/bin/time", "-f", "%M", "-o", "peak", *command, "cases.txt"],
                                 cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        if status != 0:
            sys.exit(f"the batch of {cases} cases ended with status {status}")
        with open(os.path.join(folder, "peak")) as peak:
            return int(peak.read().split()[-1])


def main():
    command = [argument for argument in sys.argv[1:] if argument]
    few = peak_kb(command, 1000)
    many = peak_kb(command, 10000)
    print(f"peak resident memory: {few} KB for 1,000 cases, {many} KB for 10,000")
    if many > few + 512:
        sys.exit("the batch's memory grows with its cases")


if __name__ == "__main__":
    main()
