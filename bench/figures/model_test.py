#!/usr/bin/env python3
"""The model on the committed results files: each figure the views show
against the same figure worked out here from the file's own fields, the
long way round; and the one line a file that is not whole gets."""

import json
import pathlib
import statistics
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1]))
from model import cycles  # noqa: E402
from model.machine import BrokenFile, load  # noqa: E402
from results import RESULTS, load_results  # noqa: E402

FILES = sorted(RESULTS.glob("*.json"))


class TheCommittedFiles(unittest.TestCase):
    def test_each_figure_is_the_files_own(self):
        for path in FILES:
            raw, machine = json.loads(path.read_text()), load(path)
            with self.subTest(path.name):
                readings = sorted([raw[key][0] for key in ("clock_before", "clock_after")
                                   if key in raw]
                                  + ([raw["machine"]["Clock"]["ghz"][0]]
                                     if "Clock" in raw.get("machine", {}) else []))
                self.assertEqual(machine.readings, readings)
                for program in ("corvel", "dunmark"):
                    runs = raw["programs"]["programs"][program]
                    self.assertEqual(machine.programs[program].first.values,
                                     tuple(sorted(runs["first"])))
                    self.assertEqual(machine.programs[program].runs, len(runs["second"]))
                for run in ("short_run", "full_run"):
                    for name, case in raw.get(run, {}).get("cases", {}).items():
                        times = machine.cases[name].times
                        self.assertEqual((times.median, times.low, times.high) if
                                         not case.get("runs") else (times.low, times.high),
                                         tuple(case["ms"]) if not case.get("runs") else
                                         (min(case["runs"]), max(case["runs"])))

    def test_the_docs_epycs_figures_worked_out_by_hand(self):
        epyc = load(RESULTS / "amd-epyc-f25-m17.json")
        # Readings 3.5075 (the probe's), and before and after: the median is the clock.
        self.assertAlmostEqual(cycles.clock(epyc), statistics.median(epyc.readings))
        # Its L1d is the one buffer of 16 KiB, 1.262 ns a load: 4.4 cycles.
        self.assertAlmostEqual(cycles.latency(epyc, "L1d"),
                               1.2620028945970234 * cycles.clock(epyc), places=6)
        self.assertEqual(round(cycles.latency(epyc, "L1d"), 1), 4.4)
        # The list sort's comparison on corvel's data: 2.5057 ns at that clock, 8.8 cycles.
        listed = epyc.sorts["ListBubble"]
        self.assertEqual(round(cycles.step_cycles(epyc, listed, "CorvelData/100000"), 1), 8.8)
        self.assertEqual(round(cycles.step_cycles(epyc, listed, "CorvelData/100000")
                               / cycles.bound(epyc, listed), 2), 1.99)

    def test_each_profile_at_corvels_size_makes_sortbenchs_counted_comparisons(self):
        # The same input (sortbench's first at that size), which at corvel's
        # size sortbench sorts once a repetition: its count is that input's.
        for path in FILES:
            machine = load(path)
            for name, found in machine.profiles.items():
                if "/CorvelData/" in name:
                    with self.subTest(f"{path.stem} {name}"):
                        self.assertEqual(sum(tenth.comparisons for tenth in found.tenths),
                                         machine.cases[name].counters["comparisons"])

    def test_the_docs_show_the_latest_full_record(self):
        fleet = load_results()
        full = [(json.loads(path.read_text())["context"]["date"], path.stem) for path in FILES
                if json.loads(path.read_text())["context"].get("record", "full") == "full"]
        self.assertEqual(fleet.docs_name(), max(full)[1])


class FilesNotWhole(unittest.TestCase):
    def test_each_gets_one_line_naming_the_file_and_what_is_wrong(self):
        whole = (RESULTS / "amd-epyc-f25-m17.json").read_text()
        unnamed = json.loads(whole)
        del unnamed["context"]["cpu"]
        cases = json.loads(whole)
        cases["full_run"]["cases"]["StdSort/Random/1024"]["ms"] = [1, 2]
        for text, says in [("{", "not whole JSON (expecting property name enclosed in double "
                                 "quotes: line 1, column 2)"),
                           (whole[:len(whole) // 3], "not whole JSON"),
                           ("", "empty"),
                           ("[]", "a JSON list, where a results file is an object"),
                           ('{"context": {}}', "no context.cpu, context.compiler"),
                           (json.dumps(unnamed), "no context.cpu"),
                           (json.dumps(cases), "full_run.cases.StdSort/Random/1024 is not a "
                                               "case's times")]:
            with self.subTest(says), tempfile.NamedTemporaryFile("w", suffix=".json") as file:
                file.write(text)
                file.flush()
                with self.assertRaises(BrokenFile) as raised:
                    load(file.name)
                said = str(raised.exception)
                self.assertTrue(said.startswith(f"{file.name}: ") and says in said, said)
                self.assertNotIn("\n", said)


if __name__ == "__main__":
    unittest.main()
