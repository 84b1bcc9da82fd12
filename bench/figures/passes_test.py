#!/usr/bin/env python3
"""Where a sort's branch costs its time, pass by pass: the paragraph's rule
on profiles captured as the Intel Xeon's array sort ran (its branch costing
early in the run at 100 000, and nowhere at 16 384) and on one whose branch
costs throughout; and the turn between two doublings."""

import pathlib
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1]))
from fixtures import machine  # noqa: E402
from model import passes  # noqa: E402
from model.fleet import Fleet  # noqa: E402
from views import words  # noqa: E402

# Cycles per comparison in each tenth, as the Xeon's array sort and its twin
# ran at 3.43 GHz, at 100 000 and at 16 384 elements.
EARLY = (4.6, 7.0, 8.7, 8.8, 7.8, 6.2, 2.5, 1.0, 0.8, 0.7)
NEVER = (2.9, 1.9, 1.9, 1.8, 1.7, 1.6, 1.3, 1.0, 0.8, 0.8)
TWIN = (2.6,) * 10
THROUGHOUT = (5.0,) * 10
GHZ = 3.43
COMPARISONS = 100000
# Four repetitions, each within a per cent or so of the next.
SPREAD = (1.0, 1.01, 0.99, 1.005)
SORTS = ('[{"name": "ArrayBubble", "comparison_unit": "comparisons", "program": "corvel", '
         '"across_cpus": {"data": "CorvelData/100000", "random": [1024, 16384], '
         '"ratio_to": ["ArrayBubbleBranchless"]}}]')


def profile(cycles_per_comparison, repetitions=SPREAD):
    tenths = [{"first_pass": t * 10, "passes": 10, "comparisons": COMPARISONS,
               "exchanges": COMPARISONS // 2, "outcome_changes": COMPARISONS // 3}
              for t in range(10)]
    return {"tenths": tenths, "ns": [[c * COMPARISONS / GHZ * factor for c in
                                      cycles_per_comparison] for factor in repetitions]}


def profiled(at_100000, at_16384, twin=TWIN, repetitions=SPREAD, random=None):
    """A record whose array sort and twin ran as given, and its Fleet."""
    profiles = {"ArrayBubble/CorvelData/100000": profile(at_100000, repetitions),
                "ArrayBubbleBranchless/CorvelData/100000": profile(twin, repetitions),
                "ArrayBubble/Random/16384": profile(at_16384, repetitions),
                "ArrayBubbleBranchless/Random/16384": profile(twin, repetitions)}
    found = machine({"clock_before": [GHZ] * 3, "clock_after": [GHZ] * 3,
                     "passes": {"profiles": profiles, "overhead": {}},
                     "short_run": {"context": {"sorts": SORTS}, "cases": random or {}}})
    return Fleet({"a-cpu": found}), found


class WhereTheBranchCosts(unittest.TestCase):
    def test_early_in_the_run_at_100000_and_nowhere_at_16384(self):
        fleet, found = profiled(EARLY, NEVER)
        tenths = passes.against_twin(found, "ArrayBubble", "ArrayBubbleBranchless", 100000)
        self.assertEqual(tenths.verdicts, (1, 1, 1, 1, 1, 1, -1, -1, -1, -1))
        self.assertIn("its array sort against its twin at 100 000, slower in tenths 1 to 6, "
                      "faster in tenths 7 to 10; at 16 384, slower in tenth 1, faster in tenths 2 "
                      "to 10",
                      words.passes(fleet, found))

    def test_throughout(self):
        fleet, found = profiled(THROUGHOUT, THROUGHOUT)
        self.assertIn("at 100 000, slower in every tenth; at 16 384, slower in every tenth",
                      words.passes(fleet, found))

    def test_never(self):
        fleet, found = profiled(TWIN, TWIN, twin=[c * 1.001 for c in TWIN])
        self.assertIn("at 100 000, no tenth slower or faster", words.passes(fleet, found))

    def test_three_repetitions_cannot_set_a_tenth_against_its_twin(self):
        fleet, found = profiled(EARLY, NEVER, repetitions=SPREAD[:3])
        self.assertIn("at 100 000, too few repetitions to tell", words.passes(fleet, found))

    def test_a_record_before_the_profile_says_so(self):
        fleet = Fleet({"a-cpu": machine({})})
        self.assertEqual(words.passes(fleet, fleet["a-cpu"]),
                         "Its record holds no pass by pass profile: it was made before "
                         "pass_profile.")

    def test_cycles_per_comparison_of_each_tenth_are_the_profiles(self):
        _, found = profiled(EARLY, NEVER)
        figures = passes.in_cycles(found, passes.profile(found, "ArrayBubble", 100000))
        self.assertEqual([round(figure.value, 1) for figure in figures], list(EARLY))


class WhereTheAnswerTurns(unittest.TestCase):
    def test_the_largest_step_between_two_doublings_past_the_threshold(self):
        random = {f"ArrayBubble/Random/{size}": {
            "ms": [1, 1, 1], "counters": {"ns_per_comparison": cycles / GHZ}}
            for size, cycles in [(8192, 2.0), (16384, 2.0), (32768, 2.4), (65536, 5.4),
                                 (131072, 6.1)]}
        _, found = profiled(EARLY, NEVER, random=random)
        small, before, large, after = passes.turn(found, "ArrayBubble")
        self.assertEqual((small, large), (32768, 65536))
        self.assertAlmostEqual(after / before, 5.4 / 2.4)
        flat = {name: {**case, "counters": {"ns_per_comparison": 2 / GHZ}}
                for name, case in random.items()}
        self.assertIsNone(passes.turn(profiled(EARLY, NEVER, random=flat)[1], "ArrayBubble"))


if __name__ == "__main__":
    unittest.main()
