#!/usr/bin/env python3
"""Each CPU's answer in words and two machines side by side, on files made
from the figures of two machines' records: what a paragraph says where the
CPUs differ, where they do not, and where a file's cycles cannot be true;
and what a record may run again over."""

import json
import pathlib
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1]))
import record  # noqa: E402
from fixtures import machine as made  # noqa: E402
from model.fleet import Fleet  # noqa: E402
from model.machine import Machine  # noqa: E402
from results import ROOT  # noqa: E402
from views import compare  # noqa: E402
from views.words import paragraph  # noqa: E402

SORTS = json.dumps(
    [{"name": name, "comparison_unit": "comparisons", "program": program,
      "chain": {"loads": loads, "operations": operations},
      "across_cpus": {"data": "CorvelData/100000", "random": [],
                      "ratio_to": [twin] if twin else []}}
     for name, program, twin, loads, operations in [
         ("ArrayBubble", "corvel", "ArrayBubbleBranchless", 0, 0),
         ("ListBubble", "corvel", "ListBubbleBranchless", 1, 0),
         ("ArrayBubbleBranchless", "", None, 0, 2),
         ("ListBubbleBranchless", "", None, 1, 0)]])


# Five repetitions about a median, as a record keeps them: within 1%, the
# last a little slower, as a shared machine's are.
SPREAD = (0.995, 1.0, 1.005, 0.99, 1.01)


def machine(cpu, family, corvel_ratio, medians, clock=None, l1_ns=1.3, kept=True):
    """A short record: corvel's five runs at `corvel_ratio`, the four sorts'
    repetitions on corvel's data about `medians` (every one kept, or as an
    older record only median and extremes of three), each in ns per
    comparison at 5 × 10^9 comparisons (array) or 3.3 × 10^9 (list), and the
    machine's clock and an L1d plateau of three sizes where it read them."""
    cases = {}
    for name, ms in zip(["ArrayBubble", "ArrayBubbleBranchless", "ListBubble",
                         "ListBubbleBranchless"], medians):
        runs = [ms * factor for factor in SPREAD]
        cases[f"{name}/CorvelData/100000"] = {
            "ms": [ms, min(runs), max(runs)], **({"runs": runs} if kept else {}),
            "counters": {"ns_per_comparison": ms / (5000 if name.startswith("Array") else 3300)}}
    first = [1000 * factor for factor in SPREAD]
    program = {"sorts": ["array bubble sort", "list bubble sort"], "first": first,
               "second": [time * corvel_ratio for time in reversed(first)]}
    dunmark = {"sorts": ["stack quicksort", "recursive quicksort"], "first": first,
               "second": list(reversed(first))}
    data = {"context": {"cpu": cpu, "family": family, "model": "1", "date": "2026-12-12",
                        "commit": "abc1234", "compiler": "GNU 12.2.0", "record": "short",
                        "caches": {"L1d": 32768, "L2": 1 << 20}},
            "programs": {"programs": {"corvel": program, "dunmark": dunmark}},
            "short_run": {"context": {"sorts": SORTS}, "cases": cases}}
    if clock:
        data |= {"clock_before": [clock] * 3, "clock_after": [clock] * 3, "machine": {
            f"Load/{size}": {"bytes": [size] * 3, "ns_per_load": [l1_ns * factor] * 3}
            for size, factor in ((4096, 0.998), (8192, 1.0), (16384, 1.002))}}
    return Machine(data, f"{cpu}-{family}")


# The docs' EPYC's and the Xeon's figures, as their records measured them.
EPYC = machine("AMD EPYC", "25", 1.67, (4229, 3858, 8343, 5147), clock=3.5, l1_ns=1.26)
XEON = machine("Intel(R) Xeon(R) Processor", "6", 1.18, (8979, 3780, 10760, 5348),
               clock=16.5, l1_ns=1.56)
MACHINES = Fleet({"amd-epyc-f25-m1": EPYC, "intel-xeon-f6-m1": XEON})


def with_machine(name, machine):
    return Fleet({**MACHINES.machines, name: machine})


class Paragraphs(unittest.TestCase):
    def test_what_differs_most_is_named_among_every_figure_cited(self):
        said = paragraph(MACHINES, XEON, EPYC)
        self.assertTrue(said.startswith(
            "**Intel Xeon (family 6, model 1).** corvel's list bubble sort takes "
            "**1.18 (1.16–1.20)** times as long as its array bubble sort."), said)
        self.assertIn("the array sort's branch costs 58% (57% to 59%) of its time and the list "
                      "sort's branch 50% (50% to 51%)", said)
        self.assertIn("the list takes **1.20 (1.18–1.22)** times as long as the array with "
                      "their branches, **1.41 (1.39–1.44)** without", said)
        # corvel's ratio and list over array differ too, by less: the array
        # sort's branch, 0.42 of its time against 0.91, differs most.
        self.assertIn("What differs most from the AMD EPYC (family 25, model 1), of the "
                      "figures above: the array sort's branch's share, 58% (57% to 59%) here "
                      "against 9% (7% to 10%) there.", said)
        self.assertIn("dunmark: no difference shown.", said)

    def test_cycles_only_where_they_are_credible(self):
        said = paragraph(MACHINES, EPYC)
        self.assertIn("A list comparison takes 8.8 cycles (8.8 to 8.9, its fastest and slowest "
                      "of 5 at the lowest and highest of the 2 clock readings), 2.01 times the "
                      "bound its 1 dependent load sets (95% interval: 1.98 to 2.03).", said)
        self.assertNotIn("differs", said)  # no other machine to set it against
        # 1.56 ns at 16.5 GHz: an L1d of 25.7 cycles.
        self.assertIn("Its cycles cannot be true (a load from the L1d at 25.7 cycles, outside "
                      "2.5 to 8), so none is said.", paragraph(MACHINES, XEON, EPYC))

    def test_cpus_whose_intervals_meet_are_not_called_different(self):
        twin = machine("AMD EPYC", "26", 1.66, (4250, 3858, 8350, 5147))
        said = paragraph(with_machine("amd-epyc-f26-m1", twin), twin, EPYC)
        self.assertIn("Against the AMD EPYC (family 25, model 1), no figure above differs by "
                      "the test.", said)

    def test_three_repetitions_say_that_the_records_cannot_tell(self):
        older = machine("AMD EPYC", "26", 1.2, (8979, 3780, 10760, 5348), kept=False)
        said = paragraph(with_machine("amd-epyc-f26-m1", older), older, EPYC)
        self.assertIn("Those ranges are from the fastest and slowest of 3 each, a 90% "
                      "interval.", said)
        self.assertIn("What differs most from the AMD EPYC (family 25, model 1), of the "
                      "figures above: corvel's list over array", said)
        self.assertIn("Whether the array sort's branch's share, the list sort's branch's share, "
                      "list over array with their branches and list over array without differ "
                      "from the AMD EPYC (family 25, model 1)'s, the records cannot tell", said)
        # No ratio of three repetitions against three in bold.
        self.assertNotIn("**", said.split("corvel's data")[1].split("What differs")[0])

    def test_compare_sets_each_figure_of_two_machines_side_by_side_then_their_paragraphs(self):
        shown = compare.text(compare.comparison(MACHINES, EPYC, XEON))
        sides, table, legend, first, second = shown.split("\n\n")
        self.assertEqual(sides.splitlines()[0], "A: A: AMD EPYC (family 25, model 1), short "
                         "record at `abc1234` on 2026-12-12, 5 runs of each program, sortbench "
                         "5 repetitions a case")
        self.assertIn("| corvel: ListBubble / ArrayBubble | **1.67 (1.65–1.70)** | "
                      "**1.18 (1.16–1.20)** | **0.71** |", table)
        self.assertIn("| sortbench ArrayBubbleBranchless, CorvelData 100 000, ms "
                      "| 3858 (3819–3897) | 3780 (3742–3818) | **0.98 (0.97–0.99)** |", table)
        self.assertIn("| clock, GHz (median, lowest–highest reading) | 3.50 (3.50–3.50) | "
                      "16.50 (16.50–16.50) | 4.71 (4.71–4.71, 67%) |", table)
        self.assertIn("| a misprediction, cycles | – | – (cycles not credible: ‡) | – |", table)
        # The Xeon's cycles are left out, and the table says why.
        self.assertIn("| load from L1d, cycles | 4.4 | – (cycles not credible: ‡) | – |", table)
        self.assertIn("‡ Intel Xeon (family 6, model 1): no figure in cycles is shown", legend)
        self.assertTrue(first.startswith("**AMD EPYC") and "from the Intel Xeon" in first)
        self.assertTrue(second.startswith("**Intel Xeon") and "from the AMD EPYC" in second)


class RecordingAgain(unittest.TestCase):
    def test_only_a_records_own_outputs_may_stand_uncommitted(self):
        results_file = ROOT / "docs" / "results" / "intel-xeon-f6-m167.json"
        own = ["docs/results/intel-xeon-f6-m167.json", "README.md", "docs/performance.md",
               "docs/machines_cycles.svg", "docs/machines_latency.svg"]
        self.assertEqual(record.foreign_changes(own, results_file), [])
        self.assertEqual(record.foreign_changes(
            own + ["docs/results/amd-epyc-f25-m17.json", "corvel/main.cpp"], results_file),
            ["docs/results/amd-epyc-f25-m17.json", "corvel/main.cpp"])

    def test_a_long_step_says_how_far_it_has_come(self):
        def short(record="short", **seconds):
            return made({"context": {"record": record}, "seconds": seconds})
        earlier = short(short_run=120)
        # A full record runs the programs twice as often: it is no estimate for a short one.
        others = [short(short_run=90, programs=150), short(programs=250),
                  short("full", programs=900)]
        self.assertEqual(record.how_far("short_run", 30, record.estimate(
            "short_run", "short", earlier, others)),
            "short_run: 30 s of about " "2 min (as in this machine's last record), "
            "about " "1 min 30 s left")  # split, so that no time reads as typed here
        self.assertEqual(record.how_far("programs", 240, record.estimate(
            "programs", "short", earlier, others)), "programs: 4 min, past the 3 min 20 s expected "
            "(as on the other machines)")
        self.assertEqual(record.how_far("machine", 30,
                                        record.estimate("machine", "short", None, [])),
                         "machine: 30 s so far (no earlier record ran it)")


if __name__ == "__main__":
    unittest.main()
