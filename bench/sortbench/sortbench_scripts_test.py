#!/usr/bin/env python3
"""The summary and the plot know the sorts only from the results: a sort
that neither script has heard of is summarised under its kind and plotted."""

import json
import pathlib
import tempfile
import unittest

import plot_sortbench
import summarize_sortbench


def run(name, ns_per_element, unit):
    return {"run_name": f"{name}/Random/1024/manual_time", "run_type": "iteration",
            "repetitions": 1, "per_element": ns_per_element * 1e-9, f"ns_per_{unit}": 1.0}


SORTS = [{"name": "ShellSort", "kind": "Quicksorts", "baselines": ["StdSort"],
          "unit": "comparisons"},
         {"name": "StdSort", "kind": "", "baselines": [], "unit": "comparisons"}]
RESULTS = {"context": {"cpu": "a CPU", "sorts": json.dumps(SORTS), "shapes": '["Random"]',
                       "program_data": '["DunmarkData"]'},
           "benchmarks": [run("ShellSort", 30, "comparison"), run("StdSort", 60, "comparison")]}


class UnknownSort(unittest.TestCase):
    def test_is_summarised_under_its_kind(self):
        self.assertRegex(summarize_sortbench.summary(RESULTS),
                         r"Quicksorts against StdSort:\nshape +size +ShellSort +StdSort\n"
                         r"Random +1024 +30 \(x0\.5\) +60 \(x1\)")

    def test_each_ratio_stays_under_its_baseline_whichever_ran(self):
        sorts = [{**SORTS[0], "baselines": ["StdSort", "PdqSort", "PdqSortBranchless"]},
                 SORTS[1], {**SORTS[1], "name": "PdqSortBranchless"}]
        results = {**RESULTS, "context": {**RESULTS["context"], "sorts": json.dumps(sorts)},
                   "benchmarks": RESULTS["benchmarks"] + [run("PdqSortBranchless", 15,
                                                              "comparison")]}
        self.assertRegex(summarize_sortbench.summary(results),
                         r"Quicksorts against StdSort, PdqSortBranchless:\nshape +size +ShellSort "
                         r"+StdSort +PdqSortBranchless\nRandom +1024 +30 \(x0\.5 x2\) ")

    def test_gets_its_own_line_in_both_plots(self):
        with tempfile.TemporaryDirectory() as scratch:
            times = "\n".join(plot_sortbench.times_script(RESULTS, scratch))
            work = "\n".join(plot_sortbench.work_script(RESULTS, scratch, {}))
        self.assertIn("lc rgb '#1f77b4' title 'ShellSort'", times)
        self.assertIn("title 'ShellSort, per comparison'", work)


class TwoUnits(unittest.TestCase):
    def test_the_work_plot_divides_by_the_sorts_unit_not_the_first_counter(self):
        # A bubble sort's time per comparison comes first in the JSON, by name.
        timed = {**run("Bubble", 30, "exchange"), "ns_per_comparison": 0.5}
        results = {**RESULTS, "context": {**RESULTS["context"], "sorts": json.dumps(
            [{"name": "Bubble", "kind": "Bubble sorts", "baselines": [], "unit": "exchanges"}])},
                   "benchmarks": [timed]}
        with tempfile.TemporaryDirectory() as scratch:
            plot_sortbench.work_script(results, scratch, {})
            self.assertEqual((pathlib.Path(scratch) / "work-Bubble.dat").read_text(),
                             "1024 1.0 1.0 1.0\n")


if __name__ == "__main__":
    unittest.main()
