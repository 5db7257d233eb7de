#!/usr/bin/python3
"""quodrel-plot run as the user runs it: its pictures, and its messages and statuses on bad input.

    /usr/bin/python3 test/plot_test.py [unittest options]    (CTest runs it so)
"""
import math
import os
import pathlib
import shutil
import csv
import random
import re
import subprocess
import sys
import tempfile
import types
import unittest

HERE = pathlib.Path(__file__).resolve().parent
SCRIPT = HERE.parent / "plot" / "quodrel-plot"
SWEEP = None  # quodrel-sweep, where given as the first argument: the profile rules are pinned to it
APPROVED = HERE / "approved"
PEAK_ROW = "   1.0000e+001 \t    2.8569e-002\r\n"


def row(frequency, value):
    return f"{frequency:>14} \t {value:>14}\r\n"


class QuodrelPlot(unittest.TestCase):
    def setUp(self):
        self.folder = pathlib.Path(tempfile.mkdtemp(prefix="quodrel-plot-test-"))
        self.restore_tables()

    def restore_tables(self):
        """The typical tables as pk.txt and rms.txt, and nothing else."""
        for entry in self.folder.iterdir():
            entry.unlink()
        shutil.copy(APPROVED / "typical_peak.txt", self.folder / "pk.txt")
        shutil.copy(APPROVED / "typical_grms.txt", self.folder / "rms.txt")

    def tearDown(self):
        shutil.rmtree(self.folder)

    def plot(self, *arguments, python_options=()):
        environment = {key: value for key, value in os.environ.items()
                       if key not in ("DISPLAY", "WAYLAND_DISPLAY", "MPLBACKEND")}
        run = subprocess.run([sys.executable, *python_options, str(SCRIPT), *arguments],
                             cwd=self.folder,
                             env=environment, capture_output=True, text=True, timeout=120)
        self.assertNotIn("Traceback", run.stderr)
        return run

    def write(self, name, text):
        (self.folder / name).write_bytes(text.encode("latin-1"))

    def expect_refusal(self, run, *texts):
        self.assertNotEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.stderr.count("\n"), 1, run.stderr)  # one line that says why
        for text in texts:
            self.assertIn(text, run.stderr)

    def test_the_typical_tables_as_a_png_that_is_not_blank(self):
        import matplotlib.image
        run = self.plot("pk.txt", "rms.txt", "-o", "spectrum.png")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.stderr, "")
        picture = self.folder / "spectrum.png"
        self.assertEqual(picture.read_bytes()[:8], b"\x89PNG\r\n\x1a\n")
        pixels = matplotlib.image.imread(picture)
        colours = {tuple(pixel) for line in pixels[::4] for pixel in line[::4]}
        self.assertGreater(len(colours), 50, "the picture is nearly blank")
        # The two curves' colours are there: blue for G peak, orange for GRMS.
        blue = sum(1 for colour in colours if colour[2] > 0.6 and colour[0] < 0.3)
        orange = sum(1 for colour in colours if colour[0] > 0.9 and 0.4 < colour[1] < 0.6)
        self.assertGreater(blue, 0)
        self.assertGreater(orange, 0)

    def test_svg_and_pdf_by_extension_with_labels_and_the_largest_peak(self):
        for name, start in (("s.svg", b"<?xml"), ("s.pdf", b"%PDF"), ("S.PNG", b"\x89PNG")):
            run = self.plot("pk.txt", "rms.txt", "-o", name)
            self.assertEqual(run.returncode, 0, run.stderr)
            self.assertEqual((self.folder / name).read_bytes()[:len(start)], start, name)
        svg = (self.folder / "s.svg").read_text()
        for text in ("Natural frequency (Hz)", "Acceleration (G peak, GRMS)", "G peak", "GRMS",
                     "pk.txt (G peak) and rms.txt (GRMS)",
                     # the largest value of approved/typical_peak.txt and its frequency
                     "0.088237 G peak at 19.431 Hz"):
            self.assertIn(text, svg)

    def test_another_extension_is_refused(self):
        run = self.plot("pk.txt", "rms.txt", "-o", "spectrum.gif")
        self.assertEqual(run.returncode, 2)
        self.assertIn("spectrum.gif: the picture's name must end in .png, .svg or .pdf", run.stderr)
        self.assertFalse((self.folder / "spectrum.gif").exists())

    def test_without_a_display_the_picture_goes_to_a_file_and_it_says_so(self):
        run = self.plot("pk.txt", "rms.txt")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertIn("the picture is in spectrum.png", run.stderr)
        self.assertEqual((self.folder / "spectrum.png").read_bytes()[:4], b"\x89PNG")

    def test_rows_that_log_axes_cannot_show_are_left_out_and_counted(self):
        self.write("pk.txt", row("1.0000e+001", "NaN") + row("1.0293e+001", "Inf") +
                   row("1.0595e+001", "-1.0000e+000") + row("1.0905e+001", "0.0000e+000") +
                   row("1.1225e+001", "3.4176e-002") + row("1.1554e+001", "3.5783e-002"))
        self.write("rms.txt", row("1.0000e+001", "NaN") + row("1.0293e+001", "Inf") +
                   row("1.0595e+001", "2.0000e-002") + row("1.0905e+001", "2.1000e-002") +
                   row("1.1225e+001", "2.4162e-002") + row("1.1554e+001", "2.5298e-002"))
        run = self.plot("pk.txt", "rms.txt", "-o", "s.svg")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.stderr.splitlines(), [
            "quodrel-plot: pk.txt: 3 of 6 rows left out (NaN, Inf, zero or beyond 1e\u00b1300 "
            "cannot be drawn on log axes)",
            "quodrel-plot: rms.txt: 2 of 6 rows left out (NaN, Inf, zero or beyond 1e\u00b1300 "
            "cannot be drawn on log axes)"])
        svg = (self.folder / "s.svg").read_text()
        # The row of -1 is drawn as its magnitude, the largest value.
        self.assertTrue("1 G peak at 10.595 Hz" in svg, "the largest value's label")
        self.assertTrue("G peak (magnitude of a negative response)" in svg, "the legend")

    def test_a_negative_amplitude_is_drawn_as_its_magnitude(self):
        for name in ("pk.txt", "rms.txt"):
            text = (self.folder / name).read_text(encoding="latin-1")
            self.write(name, text.replace(" \t    ", " \t   -"))
        run = self.plot("pk.txt", "rms.txt", "-o", "s.svg")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.stderr, "")
        svg = (self.folder / "s.svg").read_text()
        self.assertIn("G peak (magnitude of a negative response)", svg)
        self.assertIn("GRMS (magnitude of a negative response)", svg)
        self.assertIn("0.088237 G peak at 19.431 Hz", svg)

    def summary(self, rows, folder="."):
        """A quodrel-batch summary with these rows (dictionaries of the columns that differ)."""
        columns = ("line,status,peak_table,grms_table,rows,excitation_hz,amplitude_g,"
                   "damping_ratio,largest_peak_g,largest_peak_at_hz,true_peak_g,true_peak_at_hz,"
                   "under_read_percent,aligned_start_hz,message,warnings").split(",")
        lines = [",".join(columns)]
        for row in rows:
            lines.append(",".join(row.get(column, "") for column in columns))
        (self.folder / folder).mkdir(exist_ok=True)
        (self.folder / folder / "summary.csv").write_bytes(("\r\n".join(lines) + "\r\n").encode())

    # The typical run as a batch's case, with the true peak as the summary gives it (a peak off
    # the range would be at its end; these numbers need only be drawn).
    TYPICAL_CASE = {"status": "0", "peak_table": "pk.txt", "grms_table": "rms.txt",
                    "excitation_hz": "100", "amplitude_g": "2", "damping_ratio": "0.05",
                    "true_peak_g": "0.3", "true_peak_at_hz": "15", "under_read_percent": "70.6"}

    def test_a_case_of_a_batch_summary_with_its_true_peak_and_title(self):
        self.summary([{"line": "2", "status": "1", "message": "Error:  damping value must be < 1"},
                      dict(self.TYPICAL_CASE, line="3")])
        for arguments in ((), ("--line", "3")):
            run = self.plot("--summary", "summary.csv", *arguments, "-o", "s.svg")
            self.assertEqual(run.returncode, 0, run.stderr)
            svg = (self.folder / "s.svg").read_text()
            for text in ("Line 3: excitation 100 Hz, 2 G; damping ratio 0.05 (Q = 10)",
                         "0.088237 G peak at 19.431 Hz",
                         "true peak 0.3 G at 15 Hz, the table reads 70.6 % low",
                         "largest tabulated peak"):
                self.assertIn(text, svg, arguments)

    def test_the_tables_of_a_summary_are_found_beside_it(self):
        (self.folder / "results").mkdir()
        for name in ("pk.txt", "rms.txt"):
            (self.folder / name).rename(self.folder / "results" / name)
        self.summary([dict(self.TYPICAL_CASE, line="1")], folder="results")
        run = self.plot("--summary", "results/summary.csv", "-o", "s.png")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual((self.folder / "s.png").read_bytes()[:4], b"\x89PNG")

    def test_a_summary_without_the_case_is_refused(self):
        self.summary([{"line": "2", "status": "1"}, dict(self.TYPICAL_CASE, line="3")])
        cases = (
            (("--line", "2"), 1, "the case on line 2 wrote no tables (status 1)"),
            (("--line", "7"), 1, "no case on line 7"),
        )
        for arguments, status, text in cases:
            run = self.plot("--summary", "summary.csv", *arguments, "-o", "s.png")
            self.assertEqual(run.returncode, status, arguments)
            self.expect_refusal(run, text)
        self.summary([{"line": "2", "status": "1"}])
        self.expect_refusal(self.plot("--summary", "summary.csv", "-o", "s.png"),
                            "no case wrote its tables (none has status 0)")
        self.expect_refusal(self.plot("--summary", "pk.txt", "-o", "s.png"),
                            "pk.txt: not a quodrel-batch summary")
        for arguments in (("--line", "3", "pk.txt", "rms.txt"),
                          ("--summary", "summary.csv", "pk.txt", "rms.txt")):
            run = self.plot(*arguments)
            self.assertEqual(run.returncode, 2, arguments)
        self.assertFalse((self.folder / "s.png").exists())

    def test_a_sweep_profile_on_the_same_axes(self):
        self.write("profile.txt", "# a test profile\n5, 0.5, in-da\n14 0.5 IN-DA\n14 5 g\n"
                                  "500 5 g\n500 2 g\n2000 2 g  # the top\n")
        run = self.plot("pk.txt", "rms.txt", "--profile", "profile.txt", "-o", "s.svg")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertTrue("sweep profile (G peak)" in (self.folder / "s.svg").read_text(), "legend")
        self.write("profile.txt", "5 0.5 in-da\n14 5 G's\n")
        run = self.plot("pk.txt", "rms.txt", "--profile", "profile.txt", "-o", "s.png")
        self.assertEqual(run.returncode, 1)
        self.expect_refusal(run, "profile.txt, line 2: unknown unit \"G's\"; use g, in-da, mm-da, "
                                 "in/s or mm/s")

    # Profiles that quodrel-sweep accepts and refuses: the plot reads each the same way.
    PROFILES = (
        "5 1 g\n2000 1 g\n", "5 0.5 in-da\n14 0.5 in-da\n14 5 g\n500 5 g\n500 2 g\n2000 2 g\n",
        "5, 0.5, IN-DA\n14,0.5,in-da # a comment\n", "\ufeff5 1 g\r\n10 1 G\r\n", "100 2 g\n",
        "+5 1 g\n5. .5 mm/s\n", "14 5 g\n14 4 g\n", "1e-150 1e-150 g\n1e150 1e150 g\n",
        "20 5 g\n14 5 g\n", "14 5 g\n14 4 g\n14 3 g\n", "5,0.5,g,\n", ",5 1 g\n", "5,,1,g\n",
        "5 1\n", "5 1 g extra\n", "0 1 g\n", "-5 1 g\n", "inf 1 g\n", "nan 1 g\n", "5 1e400 g\n",
        "5 1e-400 g\n", "0x10 1 g\n", "1_0 1 g\n", "5Hz 1 g\n", "5 1 g's\n", "1e300 1 in-da\n",
        "1e-200 1e-200 g\n1e200 1e200 g\n", "1 1e-200 g\n2 1e200 g\n", "5 1 g\n\x1a\n100 1 g\n",
        "10\u00a01 g\n", "5 1 g\n" + "7" * 200 + " 1 g\n", "# nothing\n\n", "",
        "5 1 \u0131n-da\n", "5 4.9e-324 g\n", "5 1e308 g\n100 1e308 g\n",
    )

    def sweep_reads(self, text):
        """What quodrel-sweep says of a profile: None where it accepts it, else the line it
        refuses (0 for the whole file)."""
        (self.folder / "p.txt").write_bytes(text.encode("utf-8"))
        run = subprocess.run([SWEEP, "--q", "10", "--start", "100", "--final", "100", "p.txt",
                              "pk-s.txt", "rms-s.txt"], cwd=self.folder, capture_output=True,
                             text=True, errors="replace", timeout=60)
        if run.returncode == 0:
            return None
        self.assertEqual(run.returncode, 2, run.stderr)
        line = re.search(r"p\.txt, line (\d+):", run.stderr)
        return int(line.group(1)) if line else 0

    def test_the_profile_rules_are_the_programs(self):
        if SWEEP is None:
            self.skipTest("needs quodrel-sweep as the first argument")
        plot = load_plot_script()
        for text in self.PROFILES:
            with self.subTest(text[:40]):
                (self.folder / "p.txt").write_bytes(text.encode("utf-8"))
                try:
                    plot.read_profile(str(self.folder / "p.txt"))
                    plot_says = None
                except plot.TableError as error:
                    found = re.search(r", line (\d+):", str(error))
                    plot_says = int(found.group(1)) if found else 0
                self.assertEqual(plot_says, self.sweep_reads(text))

    def test_the_units_are_the_programs(self):
        if SWEEP is None:
            self.skipTest("needs quodrel-sweep as the first argument")
        plot = load_plot_script()
        (self.folder / "p.txt").write_text("5 1 no-such-unit\n")
        run = subprocess.run([SWEEP, "--q", "10", "p.txt", "pk-s.txt", "rms-s.txt"],
                             cwd=self.folder, capture_output=True, text=True, timeout=60)
        listed = re.search(r"; use (.*) \n", run.stderr).group(1)
        self.assertEqual(listed.replace(" or ", ", ").split(", "), list(plot.UNITS))
        chooser = random.Random(20261213)
        for unit in plot.UNITS:
            for _ in range(5):
                frequency = 10 ** chooser.uniform(-1, 4)
                level = 10 ** chooser.uniform(-3, 2)
                (self.folder / "p.txt").write_text(f"{frequency!r} {level!r} {unit}\n")
                subprocess.run([SWEEP, "--q", "10", "--start", "1", "--final", "1", "--csv", "c.csv",
                                "p.txt", "pk-s.txt", "rms-s.txt"], cwd=self.folder, check=True,
                               capture_output=True, timeout=60)
                row = list(csv.DictReader((self.folder / "c.csv").open(newline="")))[0]
                expected = float(row["input_accel_g"])
                self.assertEqual(plot.read_profile(str(self.folder / "p.txt")),
                                 [(frequency, expected)], (unit, frequency, level))

    def test_a_sweep_at_a_rate_swept_beside_steady(self):
        if SWEEP is None:
            self.skipTest("needs quodrel-sweep as the first argument")
        shutil.copy(HERE / "sweep" / "sample.profile", self.folder / "p.txt")
        for rate, title in ((["--octaves-per-minute", "2"], "2 octaves per minute, up"),
                            (["--hz-per-minute", "600", "--down"], "600 Hz per minute, down")):
            subprocess.run([SWEEP, "--q", "20", *rate, "--csv", "s.csv", "p.txt", "pk-s.txt",
                            "rms-s.txt"], cwd=self.folder, check=True, capture_output=True, timeout=120)
            run = self.plot("--sweep", "s.csv", "--profile", "p.txt", "-o", "s.svg")
            self.assertEqual(run.returncode, 0, run.stderr)
            svg = (self.folder / "s.svg").read_text()
            for text in (f"s.csv: a sine sweep at {title}, from rest", "swept peak (G peak)",
                         "steady state (G peak)", "sweep profile (G peak)", "largest swept peak"):
                self.assertIn(text, svg)
        # A CSV file without a rate, a table, or a row with a non-number: refused by name.
        subprocess.run([SWEEP, "--q", "20", "--csv", "steady.csv", "p.txt", "pk-s.txt", "rms-s.txt"],
                       cwd=self.folder, check=True, capture_output=True, timeout=120)
        text = (self.folder / "s.csv").read_text().splitlines()
        self.write("bad.csv", "\n".join(text[:2] + [text[2].replace(",", ",x", 1)]) + "\n")
        for name, said in (("steady.csv", "not the CSV file of a quodrel-sweep run at a rate"),
                           ("pk.txt", "not the CSV file of a quodrel-sweep run at a rate"),
                           ("bad.csv", "bad.csv:3: peak_accel_g is no number: 'x")):
            run = self.plot("--sweep", name, "-o", "x.png")
            self.assertEqual(run.returncode, 1, name)
            self.expect_refusal(run, said)
        self.assertEqual(self.plot("--sweep", "s.csv", "pk.txt", "rms.txt").returncode, 2)

    def test_extreme_inputs_are_refused_or_drawn_never_a_traceback(self):
        header = ("line,status,peak_table,grms_table,rows,excitation_hz,amplitude_g,damping_ratio,"
                  "largest_peak_g,largest_peak_at_hz,true_peak_g,true_peak_at_hz,under_read_percent,"
                  "aligned_start_hz,message,warnings\r\n")
        huge = "".join(row(f"{1 + i}.0000e+001", "1.4284e+306") for i in range(3))
        tiny = "".join(row(f"{1 + i}.0000e+001", "4.9407e-324") for i in range(3))
        cases = (
            ("values near the largest double", {"pk.txt": huge, "rms.txt": huge},
             ("pk.txt", "rms.txt"), 1, "nothing to draw"),
            ("subnormal values", {"pk.txt": tiny, "rms.txt": tiny}, ("pk.txt", "rms.txt"), 1,
             "nothing to draw"),
            ("a profile at 1e308 G", {"p.txt": "5 1e308 g\n100 1e308 g\n"},
             ("pk.txt", "rms.txt", "--profile", "p.txt"), 0, "2 of 2 breakpoints left out"),
            ("a summary with a non-number", {"s.csv": header + "2,0,pk.txt,rms.txt,24,abc,2,0.05,,,,,,,,\r\n"},
             ("--summary", "s.csv"), 1, "excitation_hz is no number: 'abc'"),
            ("a summary with a short row", {"s.csv": header + "2,0,pk.txt,rms.txt,24,100\r\n"},
             ("--summary", "s.csv"), 1, "the row of line 2 is short"),
            ("a summary with an unterminated quote", {"s.csv": header + '2,0,"pk.txt,rms.txt\r\n'},
             ("--summary", "s.csv"), 1, "the row of line 2 is short"),
            ("an absurd true peak", {"s.csv": header + "2,0,pk.txt,rms.txt,24,100,2,0.05,1,1,1e308,15,1,,,\r\n"},
             ("--summary", "s.csv"), 0, ""),
        )
        for what, files, arguments, status, said in cases:
            with self.subTest(what):
                self.restore_tables()
                for name, text in files.items():
                    self.write(name, text)
                run = self.plot(*arguments, "-o", "s.png")
                self.assertEqual(run.returncode, status, run.stderr)
                self.assertIn(said, run.stderr)
                self.assertEqual((self.folder / "s.png").exists(), status == 0, what)

    def test_a_summary_as_powershell_or_notepad_saves_it(self):
        self.summary([dict(self.TYPICAL_CASE, line="3")])
        text = (self.folder / "summary.csv").read_bytes().decode("utf-8")
        for encoding in ("utf-16", "utf-8-sig"):
            with self.subTest(encoding):
                (self.folder / "summary.csv").write_bytes(text.encode(encoding))
                run = self.plot("--summary", "summary.csv", "-o", "s.svg")
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertIn("Line 3: excitation 100 Hz", (self.folder / "s.svg").read_text())

    def test_a_table_with_nothing_to_draw_is_refused(self):
        nan_rows = "".join(row(f"{1 + i}.0000e+001", "NaN") for i in range(5))
        self.write("pk.txt", nan_rows)
        self.write("rms.txt", nan_rows)
        run = self.plot("pk.txt", "rms.txt", "-o", "s.png")
        self.assertEqual(run.returncode, 1)
        self.expect_refusal(run, "pk.txt: nothing to draw")
        self.assertFalse((self.folder / "s.png").exists())

    def test_input_errors_name_the_file_and_say_why(self):
        cases = (
            ("a missing file", {}, ("pk.txt", "missing.txt"), ("missing.txt: No such file",)),
            ("a row that is not a table row", {"pk.txt": PEAK_ROW + "   1.0293e+001 \tx\r\n"},
             ("pk.txt", "rms.txt"), ("pk.txt:2: not a table row: '   1.0293e+001 \\tx'",)),
            ("a row with three numbers", {"rms.txt": PEAK_ROW + "1 2 3\n"},
             ("pk.txt", "rms.txt"), ("rms.txt:2: not a table row: '1 2 3'",)),
            ("a blank line", {"pk.txt": PEAK_ROW + "\r\n" + PEAK_ROW},
             ("pk.txt", "rms.txt"), ("pk.txt:2: not a table row: ''",)),
            ("an empty table", {"pk.txt": ""}, ("pk.txt", "rms.txt"), ("pk.txt: the table is empty",)),
            ("first columns that differ", {"rms.txt": (APPROVED / "typical_grms.txt").read_text()
                                           .replace("1.0595e+001", "1.0596e+001", 1)},
             ("pk.txt", "rms.txt"), ("the first columns differ (row 3: 1.0595e+001 and 1.0596e+001)",)),
            ("tables of different lengths", {"rms.txt": PEAK_ROW},
             ("pk.txt", "rms.txt"), ("the first columns differ (24 and 1 rows)",)),
            ("a folder", {}, ("pk.txt", "."), (".: ",)),
        )
        for what, files, arguments, texts in cases:
            with self.subTest(what):
                self.restore_tables()
                for name, text in files.items():
                    self.write(name, text)
                run = self.plot(*arguments, "-o", "s.png")
                self.assertEqual(run.returncode, 1, what)
                self.expect_refusal(run, *texts)
                self.assertFalse((self.folder / "s.png").exists(), what)

    def test_a_picture_that_cannot_be_written(self):
        run = self.plot("pk.txt", "rms.txt", "-o", "no/such/folder/s.png")
        self.assertEqual(run.returncode, 1)
        self.expect_refusal(run, "no/such/folder/s.png: No such file or directory")

    def test_without_matplotlib_it_says_how_to_install_it(self):
        run = self.plot("pk.txt", "rms.txt", "-o", "s.png", python_options=("-S",))  # no site
        self.assertEqual(run.returncode, 3)
        self.expect_refusal(run, "needs matplotlib", "apt-get install python3-matplotlib",
                            "py -m pip install matplotlib")

    def test_another_python_without_matplotlib_names_the_one_with_it(self):
        other = self.folder / "bin" / "python3"
        other.parent.mkdir()
        other.symlink_to(sys.executable)  # started by another name, without its site packages
        run = subprocess.run([str(other), "-S", str(SCRIPT), "pk.txt", "rms.txt", "-o", "s.png"],
                             cwd=self.folder, capture_output=True, text=True, timeout=120)
        self.assertEqual(run.returncode, 3)
        self.expect_refusal(run, f"this Python ({other}) lacks matplotlib, which /usr/bin/python3 has")

    def test_wrong_arguments_give_the_usage(self):
        run = self.plot("pk.txt")
        self.assertEqual(run.returncode, 2)
        self.assertIn("usage: quodrel-plot", run.stderr)


def load_plot_script():
    """The plot script as a module, for its readers."""
    module = types.ModuleType("quodrel_plot")
    module.__file__ = str(SCRIPT)
    exec(compile(pathlib.Path(SCRIPT).read_text(encoding="utf-8"), str(SCRIPT), "exec"), module.__dict__)
    return module


if __name__ == "__main__":
    if len(sys.argv) > 1 and not sys.argv[1].startswith("-"):
        SWEEP = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
