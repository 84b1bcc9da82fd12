#!/usr/bin/python3
"""compare_builds.py: the verdicts on paired times (verdicts.py), and
--commits end to end on a repository whose programs are stand-ins that
report at once."""

import math
import pathlib
import random
import re
import subprocess
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1]))
from common import stand_ins  # noqa: E402
from compare_builds import FAILED  # noqa: E402
from verdicts import NO_SPREAD, Change, change, describe, too_slow  # noqa: E402

HERE = pathlib.Path(__file__).resolve().parent

# before and after, a pair per round; the ratio and its interval, rounded; the word.
CASES = [([100, 100, 100], [100, 100, 100], (1.0, 1.0, 1.0), NO_SPREAD),
         ([100, 200, 300], [200, 400, 600], (2.0, 2.0, 2.0), NO_SPREAD),
         ([200, 400, 600], [100, 210, 290], (0.5, 0.45, 0.56), "faster"),
         ([100, 100, 100], [90, 110, 100], (1.0, 0.78, 1.28), "no change"),
         ([100, 102, 98], [110, 113, 107], (1.1, 1.08, 1.12), "slower")]


def shared_machine_times(rng, count, median=1000):
    """Whole ms about `median` as a shared machine gives them: 3% of noise and,
    one run in seven, a slowdown of up to 30% from other work."""
    return [round(median * math.exp(rng.gauss(0, 0.03))
                  * (1 + rng.uniform(0, 0.3) if rng.random() < 1 / 7 else 1))
            for _ in range(count)]


class Calibration(unittest.TestCase):
    def test_two_equal_sorts_are_called_different_at_most_5_percent_of_the_time(self):
        # Student's t assumes normal differences; these are not, yet a pair
        # of runs of one distribution differs symmetrically, which t bears.
        rng = random.Random(5)
        draws = 2000
        for runs in (3, 5, 10):
            called = changed = 0
            for _ in range(draws):
                first, second = (shared_machine_times(rng, runs) for _ in range(2))
                called += not describe("corvel", first, second)[0][-1].startswith(
                    "  verdict: no difference shown")
                changed += change(first, second).word in ("slower", "faster")
            with self.subTest(runs=runs):
                self.assertLessEqual(called / draws, 0.05)
                self.assertLessEqual(changed / draws, 0.05)


class Verdict(unittest.TestCase):
    def test_paired_times(self):
        for before, after, interval, word in CASES:
            found = change(before, after)
            self.assertEqual((tuple(round(x, 2) for x in (found.ratio, found.low, found.high)),
                              found.word), (interval, word), (before, after))
            # The ratio is the quotient of the means printed beside it.
            self.assertAlmostEqual(found.mean_after / found.mean_before, found.ratio)
        self.assertIsNone(change([0, 1], [1, 1]))  # 0 ms: no ratio

    def test_fail_slower_needs_the_whole_interval_above_its_limit(self):
        means = (100, 106)
        changes = {"at the limit": Change(1.06, 1.05, 1.07, "slower", *means),
                   "above": Change(1.06, 1.051, 1.07, "slower", *means),
                   "across 1": Change(2.0, 0.9, 3.0, "no change", *means), "0 ms": None,
                   "every round x1.06": Change(1.06, 1.06, 1.06, NO_SPREAD, *means),
                   "every round x1.04": Change(1.04, 1.04, 1.04, NO_SPREAD, *means)}
        self.assertEqual(too_slow(changes, 5), ["above", "every round x1.06"])

    def test_what_line_4_shows_over_the_runs(self):
        # first times, second times, the verdict's start.
        for first, second, says in [
                ([200] * 10, [100] * 9 + [200], "the stack quicksort was slower in 9 of 10 "
                                                "runs, tied in 1, by 90 ms on average"),
                ([100, 101, 99, 100], [150, 152, 149, 151], "the recursive quicksort was "
                                                            "slower in 4 of 4 runs, by 50 ms"),
                # Slower in 4 runs of 10, by much: the mean, not the median
                # difference of -1 ms, is what the interval is about.
                ([3000] * 10, [2999] * 6 + [3300] * 4, "the recursive quicksort was slower in 4 "
                                                       "of 10 runs, by 119 ms on average (95% "
                                                       "CI 8 to 231)"),
                ([100, 100, 100], [103, 103, 103], f"{NO_SPREAD}: the difference was 3 ms "
                                                   "in every run but 0"),
                ([100, 120, 90], [110, 100, 95], "no difference shown: the interval")]:
            lines, difference = describe("dunmark", first, second)
            self.assertIn(f"verdict: {says}", lines[-1])
            self.assertTrue(difference["low"] <= difference["mean"] <= difference["high"])
            self.assertEqual(difference["positive"] + difference["negative"]
                             + difference["ties"], len(first))


class Commits(unittest.TestCase):
    def setUp(self):
        self.project = stand_ins.Repository(1100, 2200)
        self.addCleanup(self.project.remove)
        self.repo, self.git, self.commit = (self.project.path, self.project.git,
                                            self.project.commit)

    def compare(self, *args, cwd=None):
        # Five rounds: in three, the stand-ins' ratios came out nearly the
        # same in every round, and the word no spread instead of slower,
        # about once in ten thousand; in five, about once in millions.
        return subprocess.run([str(HERE / "compare_builds.py"), "--runs", "5", *args],
                              cwd=cwd or self.repo, capture_output=True, text=True)

    def test_slower_commits_and_edits_and_a_commit_against_itself(self):
        run = self.compare("--commits", "HEAD~1,HEAD", "--fail-slower", "5")
        self.assertEqual(run.returncode, 1, run.stderr)
        self.assertRegex(run.stdout, r"list bubble sort: geometric means 1\d{3} -> 2\d{3} ms, "
                                     r"x[12]\.\d+ .*: "
                                     r"slower(.|\n)*slower by more than 5%: corvel list bubble "
                                     r"sort .*, dunmark recursive quicksort")
        self.assertEqual(self.git("status", "--porcelain"), "")
        self.assertTrue((self.repo / "build/commits" / self.git("rev-parse", "--short", "HEAD")
                         / "build").is_dir())
        same = self.compare("--commits", "HEAD,HEAD", "--fail-slower", "5")
        self.assertEqual(same.returncode, 0, same.stderr)
        self.assertNotIn("checking out", same.stderr)  # the build folder is reused
        # Each ratio is the quotient of the two figures beside it, to their rounding.
        for before, after, ratio in re.findall(r"means (\d+) -> (\d+) ms, x([\d.]+)", same.stdout):
            self.assertAlmostEqual(float(ratio), int(after) / int(before), delta=0.002)
        (self.repo / "CMakeLists.txt").write_text(stand_ins.PROJECT.format(4400))
        self.assertRegex(self.compare("--commits", "HEAD").stdout,
                         r"\(HEAD\) -> the working tree\n(.|\n)*recursive quicksort: "
                         r"geometric means 2\d{3} -> 4\d{3} ms, .*: slower")

    def test_results_that_cannot_be_written_are_no_result(self):
        programs = stand_ins.programs(self.repo / "build" / "stand_ins", 1100)
        with open("/dev/full", "w") as full:
            run = subprocess.run([str(HERE / "compare_builds.py"), "--runs", "2", "--build-dir",
                                  str(programs)], stdout=full, stderr=subprocess.PIPE, text=True)
        self.assertEqual(run.returncode, FAILED)
        self.assertRegex(run.stderr, r"\ncompare_builds.py: the results could not be written: "
                                     r"[^\n]*\n$")

    def test_the_sides_take_turns_at_running_first(self):
        run = self.compare("--commits", "HEAD~1,HEAD", "--programs", "corvel")
        self.assertEqual(run.returncode, 0, run.stderr)
        order = [line.split(": ", 1)[1].split()[0] for line in run.stderr.splitlines()
                 if line.startswith("run ")]
        head, base = self.git("rev-parse", "--short", "HEAD"), self.git("rev-parse",
                                                                        "--short", "HEAD~1")
        self.assertEqual(order, [base, head, head, base, base, head, head, base, base, head])

    def test_options_that_do_not_go_together_are_refused(self):
        for args in (["--commits", "HEAD~1,HEAD,HEAD"], ["--fail-slower", "5"],
                     ["--commits", "HEAD", "--build-dir", "build"]):
            run = self.compare(*args)
            self.assertEqual((run.returncode, run.stdout), (FAILED, ""), args)
            self.assertIn("error:", run.stderr)

    def test_what_cannot_run_says_why_before_any_result(self):
        self.commit('message(FATAL_ERROR "broken on purpose")')
        head = self.git("rev-parse", "--short", "HEAD")
        for args, cwd, says in [
                (["--commits", "no-such-commit"], None, "no commit 'no-such-commit'"),
                (["--commits", "HEAD~1,HEAD"], None, f"build of {head} \\(HEAD\\) failed; its last "
                                                     "lines:\n(.|\n)*broken on purpose"),
                (["--commits", "HEAD"], "/", "/ is not in a git working tree")]:
            run = self.compare(*args, cwd=cwd)
            self.assertEqual((run.returncode, run.stdout), (FAILED, ""))
            self.assertRegex(run.stderr, says)


if __name__ == "__main__":
    unittest.main()
