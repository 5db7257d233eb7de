#!/usr/bin/python3
"""quodrel-sweep's CSV file as another program reads it: Python's csv module, every column by its
name, against the tables the same run wrote and against the profile's acceleration and the
displacement, worked out in Python.

    sweep_csv_test.py PATH/TO/quodrel-sweep PATH/TO/sample.profile
"""
import csv
import math
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SWEEP = PROFILE = None
COLUMNS = ("natural_frequency_hz,peak_accel_g,rms_accel_g,at_excitation_hz,input_accel_g,"
           "transmissibility,relative_displacement_mm,relative_displacement_at_excitation_hz").split(",")
G0_IN = 9.80665 / 0.0254


def profile_accel(f):
    """The sample profile's acceleration at f, worked out anew: 0.5 in double amplitude from 5 to
    14 Hz, 5 G to 500 Hz, 2 G to 2000 Hz; at a step, both levels."""
    if f <= 14:
        return [0.25 * (2 * math.pi * f) ** 2 / G0_IN] + ([5.0] if f == 14 else [])
    if f <= 500:
        return [5.0] + ([2.0] if f == 500 else [])
    return [2.0]


def relative_displacement(accel_g, f, fn, zeta=0.05):
    """The amplitude of the displacement relative to the base, mm: A g0 / (2 pi fn)^2 over the
    oscillator's magnification at rho = f / fn."""
    rho = f / fn
    return accel_g * 9806.65 / (2 * math.pi * fn) ** 2 / math.hypot(1 - rho * rho, 2 * zeta * rho)


def significant_digits(text):
    mantissa = text.lower().split("e")[0].lstrip("-").replace(".", "")
    return mantissa.strip("0")


class SweepCsv(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp()
        shutil.copy(PROFILE, os.path.join(cls.folder, "profile.txt"))
        run = subprocess.run([SWEEP, "--q", "10", "--csv", "sweep.csv", "profile.txt", "pk.txt",
                              "rms.txt"], cwd=cls.folder, capture_output=True,
                             stdin=subprocess.DEVNULL, start_new_session=True)
        cls.status = run.returncode
        with open(os.path.join(cls.folder, "sweep.csv"), "rb") as data:
            cls.bytes = data.read()
        with open(os.path.join(cls.folder, "sweep.csv"), newline="") as data:
            cls.rows = list(csv.reader(data))
        with open(os.path.join(cls.folder, "pk.txt")) as table:
            cls.peak_table = [line.split() for line in table]

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def test_the_header_one_row_per_natural_frequency_and_crlf(self):
        self.assertEqual(self.status, 0)
        self.assertEqual(self.rows[0], COLUMNS)
        self.assertEqual(len(self.rows) - 1, len(self.peak_table))
        self.assertEqual(self.bytes.count(b"\r\n"), len(self.rows))
        self.assertNotIn(b"\n", self.bytes.replace(b"\r\n", b""))

    def test_the_columns_against_the_tables_and_the_profile(self):
        for row, table_row in zip(self.rows[1:], self.peak_table):
            column = dict(zip(self.rows[0], (float(field) for field in row)))
            fn, peak, rms = column["natural_frequency_hz"], column["peak_accel_g"], column["rms_accel_g"]
            at, accel = column["at_excitation_hz"], column["input_accel_g"]
            transmissibility = column["transmissibility"]
            where = f"fn {fn}"
            self.assertEqual(f"{fn:.4e}", f"{float(table_row[0]):.4e}", where)
            self.assertAlmostEqual(peak / float(table_row[1]), 1, delta=5e-5, msg=where)
            self.assertEqual(rms, peak * 0.707, where)
            self.assertTrue(5 <= at <= 2000, where)
            self.assertTrue(any(abs(accel / a - 1) < 1e-12 for a in profile_accel(at)), where)
            self.assertAlmostEqual(transmissibility * accel / peak, 1, delta=1e-14, msg=where)
            # The displacement's two columns: the largest over the sweep, and where.
            displacement = column["relative_displacement_mm"]
            displacement_at = column["relative_displacement_at_excitation_hz"]
            self.assertTrue(5 <= displacement_at <= 2000, where)
            self.assertTrue(any(abs(relative_displacement(a, displacement_at, fn) / displacement - 1)
                                < 1e-12 for a in profile_accel(displacement_at)), where)
            for f in [5 * 400 ** (k / 2000) for k in range(2001)]:
                for a in profile_accel(f):
                    self.assertLessEqual(relative_displacement(a, f, fn), displacement * (1 + 1e-12),
                                         f"{where}: at {f} Hz")
            # Each number in its shortest form: the digits of Python's own shortest repr.
            for field in row:
                self.assertEqual(significant_digits(field), significant_digits(repr(float(field))),
                                 f"{where}: {field}")


if __name__ == "__main__":
    SWEEP = os.path.abspath(sys.argv.pop(1))
    PROFILE = os.path.abspath(sys.argv.pop(1))
    unittest.main()
