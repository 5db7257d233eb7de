#!/usr/bin/python3
"""quodrel-sweep at a rate against references written here, independent of the program: the
oscillator integrated in time by scipy's DOP853 at rtol 1e-12, its extrema found as events; and
for a sweep of constant level at a linear rate, the closed form of the response (the chirp's
convolution with the impulse response, by complex error functions in mpmath). Each agrees with
the program to 1e-7 relative in the largest acceleration and the largest relative displacement.

    swept_reference_test.py PATH/TO/quodrel-sweep
"""
import csv
import math
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import mpmath
from scipy.integrate import solve_ivp

SWEEP = None
G0_MM = 9806.65
G0_IN = 9.80665 / 0.0254
TOLERANCE = 1e-7


def level_in_g(frequency, level, unit):
    """A profile's level as G peak, worked out here: (D/2) w^2 / g0, V w / g0."""
    w = 2 * math.pi * frequency
    gravity = {"g": 1.0, "in-da": G0_IN, "mm-da": G0_MM, "in/s": G0_IN, "mm/s": G0_MM}[unit]
    if unit.endswith("-da"):
        return level / 2 * w * w / gravity
    if unit.endswith("/s"):
        return level * w / gravity
    return level


def breakpoints(profile):
    """(frequency, G) for each line of a profile written as 'f level unit; ...'."""
    points = []
    for line in profile.split(";"):
        f, level, unit = line.split()
        points.append((float(f), level_in_g(float(f), float(level), unit)))
    return points


def integrated(profile, law, rate, down, zeta, fn):
    """The largest |y| (G) and |z| (mm) of z'' + 2 zeta w z' + w^2 z = -a(t) from rest, the sweep
    defined as the manual page defines it, each segment integrated on its own (a step switches
    the level at its moment). Returns (peak, time, displacement, time)."""
    points = breakpoints(profile)
    if down:
        points = points[::-1]
    w = 2 * math.pi * fn
    start = points[0][0]
    if law == "octaves":
        c = math.log(2) * rate / 60 * (-1 if down else 1)
        frequency = lambda t: start * math.exp(c * t)
        phase = lambda t: 2 * math.pi * start * math.expm1(c * t) / c
        duration = lambda fa, fb: math.log(fb / fa) / c
    else:
        v = rate / 60 * (-1 if down else 1)
        frequency = lambda t: start + v * t
        phase = lambda t: 2 * math.pi * (start * t + v * t * t / 2)
        duration = lambda fa, fb: (fb - fa) / v
    state, t, peak, displacement = [0.0, 0.0], 0.0, (0.0, 0.0), (0.0, 0.0)
    for (fa, aa), (fb, ab) in zip(points, points[1:]):
        if fa == fb:
            continue
        slope = math.log(ab / aa) / math.log(fb / fa)
        t1 = t + duration(fa, fb)

        def base(s, fa=fa, aa=aa, slope=slope):
            return aa * (frequency(s) / fa) ** slope * math.sin(phase(s))

        def motion(s, y):
            return [y[1], -base(s) - 2 * zeta * w * y[1] - w * w * y[0]]

        def jerk(s, y):  # dy/dt of the absolute acceleration -(2 zeta w z' + w^2 z)
            relative = -base(s) - 2 * zeta * w * y[1] - w * w * y[0]
            return -(2 * zeta * w * relative + w * w * y[1])

        def velocity(s, y):
            return y[1]

        period = 1 / max(fa, fb, fn)
        solution = solve_ivp(motion, (t, t1), state, method="DOP853", rtol=1e-12, atol=1e-300,
                             events=[jerk, velocity], max_step=period / 4)
        for when, value in zip(solution.t_events[0], solution.y_events[0]):
            y = abs(2 * zeta * w * value[1] + w * w * value[0])
            peak = max(peak, (y, when))
        for when, value in zip(solution.t_events[1], solution.y_events[1]):
            displacement = max(displacement, (abs(value[0]) * G0_MM, when))
        state, t = list(solution.y[:, -1]), t1
        peak = max(peak, (abs(2 * zeta * w * state[1] + w * w * state[0]), t))
        displacement = max(displacement, (abs(state[0]) * G0_MM, t))
    return peak[0], peak[1], displacement[0], displacement[1]


def closed_form(level, f0, k, zeta, fn, duration):
    """For a(t) = level sin(2 pi (f0 t + k t^2 / 2)): the largest |y| and |z| (mm) from rest, from
    q(t) = -level e^(p t) int_0^t e^(-p s) sin(phi(s)) ds in complex error functions, its crests
    found from a scan of 24 points a period and refined on y' = Im(kappa q')."""
    # e^(p t) times integrals that grow as e^(zeta w t): digits enough for the cancellation.
    mpmath.mp.dps = 40 + int(zeta * 2 * math.pi * fn * duration / math.log(10))
    w = 2 * mpmath.pi * fn
    wd = w * mpmath.sqrt(1 - zeta * zeta)
    p = -zeta * w + 1j * wd
    kappa = -(2 * zeta * w * p + w * w) / wd

    def q(t):
        def gaussian(sign):  # int_0^t exp(a s^2 + b s) ds
            a = sign * 1j * mpmath.pi * k
            b = -p + sign * 2j * mpmath.pi * f0
            r = mpmath.sqrt(-a)
            c = b / (2 * a)
            return mpmath.exp(-a * c * c) * mpmath.sqrt(mpmath.pi) / (2 * r) * (
                mpmath.erf(r * (t + c)) - mpmath.erf(r * c))
        return -level * mpmath.exp(p * t) * (gaussian(1) - gaussian(-1)) / 2j

    def rate_of(t, factor):  # d/dt Im(factor q) = Im(factor (p q - a))
        base = level * mpmath.sin(2 * mpmath.pi * (f0 * t + k * t * t / 2))
        return mpmath.im(factor * (p * q(t) - base))

    results = []
    for factor in (kappa, 1 / wd):
        fastest = max(f0, f0 + k * duration, fn)
        count = int(duration * fastest * 24) + 1
        samples = [(abs(mpmath.im(factor * q(duration * i / count))), duration * i / count)
                   for i in range(count + 1)]
        best = max(samples)
        crests = sorted(range(1, count), key=lambda i: -samples[i][0])[:3]
        for i in crests:
            try:
                t = mpmath.findroot(lambda x: rate_of(x, factor), (samples[i - 1][1], samples[i + 1][1]),
                                    solver="anderson")
            except (ValueError, ZeroDivisionError):
                continue
            if samples[i - 1][1] <= t <= samples[i + 1][1]:
                best = max(best, (abs(mpmath.im(factor * q(t))), t))
        results.append((float(best[0]), float(best[1])))
    return results[0][0], results[0][1], results[1][0] * G0_MM, results[1][1]


class SweptAgainstReferences(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="quodrel-swept-")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def program(self, profile, law, rate, down, zeta, fn):
        """The CSV row quodrel-sweep writes for one natural frequency, by column name."""
        with open(os.path.join(self.folder, "p.txt"), "w") as text:
            text.write(profile.replace(";", "\n") + "\n")
        arguments = [SWEEP, "--damping-ratio", repr(zeta),
                     "--octaves-per-minute" if law == "octaves" else "--hz-per-minute", repr(rate),
                     "--start", repr(fn), "--final", repr(fn), "--csv", "s.csv", "p.txt", "pk.txt", "rms.txt"]
        if down:
            arguments.insert(5, "--down")
        run = subprocess.run(arguments, cwd=self.folder, capture_output=True, text=True,
                             stdin=subprocess.DEVNULL, timeout=120)
        self.assertEqual(run.returncode, 0, run.stderr)
        with open(os.path.join(self.folder, "s.csv"), newline="") as data:
            rows = list(csv.DictReader(data))
        self.assertEqual(len(rows), 1)
        return {name: float(value) for name, value in rows[0].items()}

    def agree(self, row, reference, what):
        peak, peak_t, displacement, displacement_t = reference
        self.assertLess(abs(row["peak_accel_g"] / peak - 1), TOLERANCE, f"{what}: {row} {reference}")
        self.assertLess(abs(row["relative_displacement_mm"] / displacement - 1), TOLERANCE,
                        f"{what}: {row} {reference}")
        # The moments too, where the largest crest stands clear of the next (to a period).
        self.assertLess(abs(row["at_time_s"] - peak_t), 1 / row["natural_frequency_hz"], what)

    # Every kind of segment and both laws, up and down; damping from none to Q 0.51; natural
    # frequencies below, inside and above the profile.
    CASES = (
        ("5 1 g;40 1 g", "octaves", 4, False, 0.01, 10),
        ("5 1 g;40 1 g", "octaves", 4, True, 0.01, 10),
        ("5 1 g;40 1 g", "octaves", 4, False, 0.0, 10),
        ("5 1 g;40 1 g", "octaves", 4, False, 0.0005, 10),
        ("5 1 g;40 1 g", "octaves", 4, False, 0.98, 10),
        ("5 1 g;40 1 g", "octaves", 4, False, 0.05, 2),
        ("5 1 g;20 1 g", "octaves", 4, False, 0.05, 60),
        ("5 1 g;40 1 g", "hz", 120, False, 0.01, 10),
        ("5 1 g;40 1 g", "hz", 120, True, 0.0, 20),
        ("5 0.5 in-da;14 0.5 in-da;14 5 g;40 5 g", "octaves", 2, False, 0.05, 13.5),
        ("5 0.5 in-da;14 0.5 in-da;14 5 g;40 5 g", "octaves", 2, True, 0.05, 14.5),
        ("5 0.5 in-da;14 0.5 in-da;14 5 g;40 5 g", "octaves", 2, False, 0.01, 3),
        ("5 2 g;10 3 g;20 1 in/s;30 1 in/s", "octaves", 1000, False, 0.02, 12),
        ("5 2 g;10 3 g;20 1 in/s;30 1 in/s", "octaves", 20, True, 0.02, 12),
        ("8 20 mm/s;25 20 mm/s;25 2 mm-da;30 2 mm-da", "hz", 600, True, 0.1, 26),
        ("5.2099 2.689 in-da;36.6558 1.584 mm/s", "hz", 61.32, False, 0.0, 1.517),
        ("16.7006 2.935 mm/s;16.9884 2.932 in-da;16.9884 0.6101 in-da;44.3488 1.448 mm/s",
         "octaves", 173.8, False, 0.112, 2.655),
    )

    def test_the_program_against_the_time_integration(self):
        for case in self.CASES:
            with self.subTest(case):
                self.agree(self.program(*case), integrated(*case), str(case))

    def test_the_program_against_the_closed_form_of_a_linear_sweep(self):
        # Constant level, up and down, damped and not: the chirp's response by error functions.
        for down, zeta, fn in ((False, 0.02, 10), (True, 0.02, 10), (False, 0.0, 12), (True, 0.3, 7)):
            with self.subTest(down=down, zeta=zeta, fn=fn):
                row = self.program("5 1.5 g;20 1.5 g", "hz", 120, down, zeta, fn)
                f0, k = (20.0, -2.0) if down else (5.0, 2.0)
                self.agree(row, closed_form(1.5, f0, k, zeta, fn, 7.5), f"down={down} zeta={zeta}")

    def test_slow_sweeps_tend_to_the_steady_state(self):
        # swept / steady - 1 shrinks in proportion to the rate: halving the rate halves it (on a
        # sloped segment the first order in the rate is there).
        deviations = []
        for rate in (0.1, 0.05, 0.025, 0.0125):
            row = self.program("5 1 in/s;40 1 in/s", "octaves", rate, False, 0.05, 12)
            deviations.append(abs(row["swept_to_steady"] - 1))
        for faster, slower in zip(deviations, deviations[1:]):
            self.assertTrue(0.4 * faster < slower < 0.6 * faster, deviations)
        self.assertLess(deviations[-1], 1e-4, deviations)

    def test_the_swept_peak_lies_past_the_natural_frequency(self):
        for down in (False, True):
            for fn in (8, 12, 20):
                row = self.program("5 1 g;40 1 g", "octaves", 2, down, 0.02, fn)
                at = row["at_excitation_hz"]
                self.assertTrue(at < fn if down else at > fn, (down, fn, at))
                self.assertLess(row["swept_to_steady"], 1, (down, fn))


if __name__ == "__main__":
    SWEEP = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
