#!/usr/bin/python3
"""The table of powers of ten that the number format uses, against exact arithmetic: each entry
is 10^k truncated to a 128-bit mantissa with its top bit set, and each decimal exponent step is
the smallest mantissa at which M * 2^e reaches the next power of ten. The table is also what
tools/make-powers-of-ten writes today.

    powers_of_ten_test.py SOURCE_DIR
"""
import math
import os
import re
import subprocess
import sys
import unittest
from fractions import Fraction

SOURCE = None


class PowersOfTen(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(os.path.join(SOURCE, "src/tables/powers_of_ten.h")) as header:
            cls.text = header.read()
        cls.first = int(re.search(r"POWERS_OF_TEN_FIRST = (-?\d+);", cls.text).group(1))
        cls.powers = [(int(h, 16), int(l, 16), int(e)) for h, l, e in re.findall(
            r"\{0x([0-9a-f]{16}), 0x([0-9a-f]{16}), (-?\d+)\}", cls.text)]
        cls.steps_first = int(re.search(r"DECIMAL_EXPONENT_FIRST = (-?\d+);", cls.text).group(1))
        steps = cls.text[cls.text.index("DECIMAL_EXPONENT_STEPS[] = {"):]
        cls.steps = [int(v, 16) for v in re.findall(r"0x([0-9a-f]{16})", steps)]

    def test_each_power_is_ten_to_the_k_truncated(self):
        self.assertGreater(len(self.powers), 600)
        for index, (high, low, exponent) in enumerate(self.powers):
            k = self.first + index
            mantissa = high << 64 | low
            self.assertTrue(1 << 127 <= mantissa < 1 << 128, k)
            exact = Fraction(10) ** k / Fraction(2) ** exponent  # 10^k in units of 2^exponent
            self.assertTrue(mantissa <= exact < mantissa + 1, f"1e{k}")

    def test_every_decimal_exponent_of_a_double_has_its_power(self):
        # 4 - E for the decimal exponents of the smallest subnormal and the largest double.
        self.assertLessEqual(self.first, 4 - 308)
        self.assertGreaterEqual(self.first + len(self.powers) - 1, 4 + 324)

    def test_each_step_is_where_the_decimal_exponent_grows(self):
        self.assertEqual(self.steps_first, -1137)  # the smallest subnormal, normalised
        for index, step in enumerate(self.steps):
            e = self.steps_first + index
            estimate = ((e + 63) * 78913) >> 18
            # The estimate is floor(log10(2^(e+63))) ...
            self.assertLessEqual(Fraction(10) ** estimate, Fraction(2) ** (e + 63), e)
            self.assertGreater(Fraction(10) ** (estimate + 1), Fraction(2) ** (e + 63), e)
            # ... and from the step on M * 2^e reaches 10^(estimate + 1), below it does not.
            target = Fraction(10) ** (estimate + 1)
            if step < (1 << 64) - 1:
                self.assertGreaterEqual(step * Fraction(2) ** e, target, e)
            self.assertLess((step - 1) * Fraction(2) ** e, target, e)

    def test_the_script_writes_this_table(self):
        written = subprocess.run([sys.executable, os.path.join(SOURCE, "tools/make-powers-of-ten")],
                                 capture_output=True, text=True, check=True).stdout
        self.assertEqual(written, self.text)


if __name__ == "__main__":
    SOURCE = sys.argv.pop(1)
    unittest.main()
