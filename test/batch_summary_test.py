#!/usr/bin/python3
"""quodrel-batch's summary as another program reads it: Python's csv module, and the numbers
checked against an independent computation in Python (the grid, the response, the closed-form
true peak and the aligned start), against the tables the cases wrote, and the true peak at any
damping against exact arithmetic (mpmath).

    batch_summary_test.py PATH/TO/quodrel-batch
"""
import csv
import math
import os
import subprocess
import sys
import tempfile
import unittest

BATCH = None
COLUMNS = ("line,status,peak_table,grms_table,rows,excitation_hz,amplitude_g,damping_ratio,"
           "largest_peak_g,largest_peak_at_hz,true_peak_g,true_peak_at_hz,under_read_percent,"
           "aligned_start_hz,message,warnings").split(",")

CASES = """\
# fe on and off the grid, Q and ratio, sharp and broad peaks, a peak outside the range
100 2 2 50 10 2000 pk1.txt rms1.txt
100 2 1 0.05 10 20 pk2.txt rms2.txt
37.5 0.7 2 7.5 0.1 1e5 pk3.txt rms3.txt
100 -2 1 -0.02 12.5 400 pk4.txt rms4.txt
1234.5 3 2 100 1000 1300 pk5.txt rms5.txt
100 1 1 0.3 200 2000 pk6.txt rms6.txt
100 2 1 0.05 10 20 a,"b".txt c.txt
100 2 1 0.05 10 20 d.txt no/such/folder/e.txt
100 2 1 1 10 20 f.txt g.txt
"""

GRID_RATIO = 2.0 ** (1.0 / 24.0)


def grid(start, final):
    """The natural frequencies as the program lays them out: each the previous times the ratio."""
    frequencies = [start]
    while len(frequencies) < 1000:
        following = GRID_RATIO * frequencies[-1]
        if following > final:
            break
        frequencies.append(following)
    return frequencies


def response(fe, amplitude, zeta, fn):
    rho = fe / fn
    u2 = (2.0 * (rho * zeta)) ** 2.0
    d = (1.0 - rho ** 2.0) ** 2.0
    return math.sqrt((u2 + 1.0) / (d + u2)) * amplitude


def true_peak(fe, amplitude, zeta, low, high):
    """In 40 digits where the peak is inside: 1 - rho*^4 cancels in doubles at light damping."""
    import mpmath
    with mpmath.workdps(40):
        rho2 = 2 / (1 + mpmath.sqrt(1 + 8 * mpmath.mpf(zeta) ** 2))
        at = float(fe / mpmath.sqrt(rho2))
        peak = float(abs(amplitude) / mpmath.sqrt(1 - rho2 * rho2))
    if low <= at <= high:
        return peak, at
    ends = [(abs(response(fe, amplitude, zeta, f)), f) for f in (low, high)]
    return max(ends)


def aligned_start(fe, start):
    k = 0
    while fe / 2.0 ** (k / 24.0) > start:
        k += 1
    return fe / 2.0 ** (k / 24.0)


def significant_digits(text):
    mantissa = text.lower().split("e")[0].lstrip("-").replace(".", "")
    return mantissa.strip("0")


class Summary(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        with open(os.path.join(cls.folder.name, "cases.txt"), "w", newline="\n") as cases:
            cases.write(CASES)
        run = subprocess.run([BATCH, "cases.txt"], cwd=cls.folder.name, capture_output=True,
                             stdin=subprocess.DEVNULL, start_new_session=True)
        cls.status = run.returncode
        cls.text = run.stdout.decode("utf-8")
        cls.rows = list(csv.DictReader(cls.text.splitlines(keepends=True)))
        with open(os.path.join(cls.folder.name, "summary.csv"), "wb") as summary:
            summary.write(run.stdout)
        with open(os.path.join(cls.folder.name, "summary.csv"), newline="") as summary:
            cls.header = next(csv.reader(summary))

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def test_the_header_and_one_row_per_case(self):
        self.assertEqual(self.header, COLUMNS)
        self.assertEqual([row["line"] for row in self.rows], [str(n) for n in range(2, 11)])
        self.assertEqual([row["status"] for row in self.rows], ["0"] * 7 + ["2", "1"])
        self.assertEqual(self.status, 1)
        self.assertTrue(self.text.endswith("\r\n"))

    def test_quoted_fields_read_back(self):
        self.assertEqual(self.rows[6]["peak_table"], 'a,"b".txt')
        self.assertEqual(self.rows[7]["message"],
                         "Error:  no/such/folder/e.txt: No such file or directory \n"
                         " The incomplete table d.txt was removed.")
        self.assertEqual(self.rows[8]["message"], "Error:  damping value must be < 1")

    def test_numbers_are_the_shortest_that_read_back(self):
        for row in self.rows:
            for column in COLUMNS[5:14]:
                text = row[column]
                if text in ("", "inf", "nan"):
                    continue
                value = float(text)
                self.assertEqual(significant_digits(text), significant_digits(repr(value)),
                                 f"line {row['line']}, {column}: {text}")

    def test_the_numbers_against_an_independent_computation(self):
        for row in self.rows[:7]:
            where = f"line {row['line']}"
            fe, amplitude = float(row["excitation_hz"]), float(row["amplitude_g"])
            zeta = float(row["damping_ratio"])
            case = CASES.splitlines()[int(row["line"]) - 1].split()
            frequencies = grid(float(case[4]), float(case[5]))
            self.assertEqual(int(row["rows"]), len(frequencies), where)
            responses = [abs(response(fe, amplitude, zeta, f)) for f in frequencies]
            largest = max(responses)
            self.assertAlmostEqual(float(row["largest_peak_g"]) / largest, 1.0, delta=1e-13,
                                   msg=where)
            self.assertEqual(float(row["largest_peak_at_hz"]),
                             frequencies[responses.index(largest)], where)
            # The table says the same, to its five digits.
            with open(os.path.join(self.folder.name, row["peak_table"])) as table:
                tabulated = max(abs(float(line.split()[1])) for line in table)
            self.assertAlmostEqual(tabulated / largest, 1.0, delta=5e-5, msg=where)
            # Over the range asked for: the grid can end up to a step below the final frequency.
            high = max(float(case[5]), frequencies[-1])
            peak, peak_at = true_peak(fe, amplitude, zeta, frequencies[0], high)
            self.assertAlmostEqual(float(row["true_peak_g"]) / peak, 1.0, delta=1e-13, msg=where)
            self.assertAlmostEqual(float(row["true_peak_at_hz"]) / peak_at, 1.0, delta=1e-13,
                                   msg=where)
            self.assertGreaterEqual(float(row["true_peak_g"]), largest * (1 - 1e-13), where)
            self.assertAlmostEqual(float(row["under_read_percent"]),
                                   100 * (peak - largest) / peak, delta=1e-9, msg=where)
            if frequencies[0] <= fe <= high:
                start = aligned_start(fe, frequencies[0])
                aligned = float(row["aligned_start_hz"])
                self.assertTrue(start * (1 - 1e-12) <= aligned <= start, where)
                # From there, fe is a grid point, to the rounding of the grid's products.
                self.assertTrue(any(abs(f / fe - 1) < 1e-12 for f in grid(aligned, float(case[5]))),
                                where)
            else:
                self.assertEqual(row["aligned_start_hz"], "", where)

    def test_the_engineers_case(self):
        """100 Hz, Q = 50, 10 to 2000 Hz: the table reads 79.085 G, the true peak is 100.02 G."""
        row = self.rows[0]
        self.assertAlmostEqual(float(row["largest_peak_g"]), 79.085, places=3)
        self.assertAlmostEqual(float(row["true_peak_g"]), 100.025, places=3)


class TruePeakAtAnyDamping(unittest.TestCase):
    """The true peak from the damping ratio 1e-12 to the largest accepted, against mpmath at 50
    digits: 1 - rho*^4 cancels at light damping (the peak read inf at a ratio of 1e-9)."""

    def test_the_true_peak_against_exact_arithmetic(self):
        import mpmath
        mpmath.mp.dps = 50
        ratios = [10.0 ** (e / 4) for e in range(-48, 0)] + [0.5, 0.7, 0.9, 0.99, 0.999999]
        cases = "".join(f"100 1 1 {zeta!r} 10 1000 p{n}.txt r{n}.txt\n"
                        for n, zeta in enumerate(ratios))
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "cases.txt"), "w", newline="\n") as cases_file:
                cases_file.write(cases)
            run = subprocess.run([BATCH, "cases.txt"], cwd=folder, capture_output=True,
                                 stdin=subprocess.DEVNULL, start_new_session=True)
        rows = list(csv.DictReader(run.stdout.decode("utf-8").splitlines(keepends=True)))
        self.assertEqual(len(rows), len(ratios))
        for zeta, row in zip(ratios, rows):
            z = mpmath.mpf(zeta)
            rho2 = 2 / (1 + mpmath.sqrt(1 + 8 * z * z))
            exact = 1 / mpmath.sqrt(1 - rho2 * rho2)
            at = 100 / mpmath.sqrt(rho2)
            self.assertLess(abs(mpmath.mpf(row["true_peak_g"]) / exact - 1), 1e-12, f"zeta {zeta}")
            self.assertLess(abs(mpmath.mpf(row["true_peak_at_hz"]) / at - 1), 1e-12, f"zeta {zeta}")
            # The table's largest value never passes the peak by more than rounding.
            self.assertGreater(float(row["under_read_percent"]), -1e-10, f"zeta {zeta}")


if __name__ == "__main__":
    BATCH = os.path.abspath(sys.argv.pop(1))
    unittest.main()
