#!/usr/bin/env python3
"""The docs' figures: small results files rendered into a small document,
the check's failures on documents, markers, plots and files written here,
the comparison across machines, and what a record does with a machine's file."""

import contextlib
import io
import json
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest
from unittest import mock

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1]))
import figures  # noqa: E402
import markers  # noqa: E402
import record  # noqa: E402
import results  # noqa: E402
from common import stand_ins  # noqa: E402
from fixtures import machine  # noqa: E402
from model import cycles  # noqa: E402
from model.confidence import Interval  # noqa: E402
from model.fleet import Fleet  # noqa: E402
from model.machine import Machine  # noqa: E402
from views import plots  # noqa: E402
from views.text import cache, interval  # noqa: E402
from views.vocabulary import Figures  # noqa: E402

BENCH = pathlib.Path(__file__).resolve().parents[1]
COMPARE_BUILDS = BENCH / "compare_builds" / "compare_builds.py"
HAS_SCIPY = subprocess.run(["/usr/bin/python3", "-c", "import scipy"]).returncode == 0
HAS_GNUPLOT = shutil.which("gnuplot") is not None

COUNTS = {"StackQuick": {"data": "dunmark", "work": 200, "instructions": 2930,
                         "mispredicted": 10, "d1_misses": 8}}
BASELINE = {"build": "GNU 12.2.0, Release: -O2 -DNDEBUG, corvel LTO ON", "sorts": COUNTS}
# The sorts' part in the comparison across CPUs, as sortbench's context says it.
SORTS = json.dumps([{"name": "ArrayBubble", "kind": "Bubble sorts", "unit": "exchanges",
                     "comparison_unit": "comparisons", "program": "corvel",
                     "across_cpus": {"data": "CorvelData/100000", "random": [1024],
                                     "ratio_to": ["ArrayBubbleBranchless"]}},
                    {"name": "ArrayBubbleBranchless", "kind": "Branch-free twins",
                     "unit": "exchanges", "comparison_unit": "comparisons",
                     "chain": {"loads": 0, "operations": 2},
                     "across_cpus": {"data": "CorvelData/100000", "random": [1024],
                                     "ratio_to": []}}])


def program(first, second, low, high):
    return {"sorts": ["stack quicksort", "recursive quicksort"], "first": first,
            "second": second, "difference": {"median": 0, "low": low, "high": high},
            "ratio": {"ratio": 1.5, "low": 1.4, "high": 1.6}}


def machine_file(cpu, family, commit, counts=COUNTS, cases=None, record_kind="short",
                 date="2026-12-10", compiler="GNU 12.2.0"):
    """A complete record of a machine: its programs and sortbench cases."""
    return {"context": {"cpu": cpu, "family": family, "model": "1", "compiler": compiler,
                        "date": date, "commit": commit, "cores": 2, "record": record_kind,
                        "caches": {"L1d": 49152, "L2": "2 MiB (2 instances)"},
                        "counts_digest": results.counts_digest(counts)},
            "complete": True, "counts": counts,
            "seconds": {"programs": 262, "full_run": 2390},
            "programs": {"output": ["corvel, 10 runs:", "  verdict: the list was slower"],
                         "programs": {"corvel": program([4000, 3900, 4100, 4050, 3950],
                                                        [7000, 6900, 7100, 7050, 6950], 1, 2),
                                      "dunmark": program([2800, 2900, 2850, 2700, 3000],
                                                         [2790, 2850, 2820, 2900, 2750], -23,
                                                         12)}},
            "short_run": {"context": {"sorts": SORTS}, "cases": cases or {}}}


DATA = machine_file("A CPU", "25", "abc1234", record_kind="full")
FILES = {"a-f25-m1": DATA}

DOC = """On <!-- fig machine -->?<!-- /fig -->, in <!-- fig duration programs -->?<!-- /fig -->
and <!-- fig duration full_run -->?<!-- /fig -->, at <!-- fig per_unit StackQuick instructions 1 -->?<!-- /fig --> each:
<!-- fig output programs -->
<!-- /fig -->
"""
RENDERED = """On <!-- fig machine -->A CPU (family 25, model 1) with 2 cores, at commit \
`abc1234`<!-- /fig -->, in <!-- fig duration programs -->4 min 22 s<!-- /fig -->
and <!-- fig duration full_run -->40 min<!-- /fig -->, at \
<!-- fig per_unit StackQuick instructions 1 -->14.7<!-- /fig --> each:
<!-- fig output programs -->
```
corvel, 10 runs:
  verdict: the list was slower
```
<!-- /fig -->
"""


def fleet(files, baseline=BASELINE):
    """The Fleet of results files given as {name: data}."""
    return Fleet({name: Machine(data, name) for name, data in files.items()}, baseline,
                 results.counts_digest)


def figures_of(data, files=None, baseline=BASELINE):
    """The docs' Figures of the file `data`, beside `files`."""
    files = files or {"a-f25-m1": data}
    return Figures(data and Machine(data, "docs"), baseline, fleet(files, baseline))


def check(text, files=FILES, baseline=BASELINE, sources=None):
    """What the check says of a document, the results `files`, and sources
    written beside them; the plots are checked on their own."""
    with tempfile.TemporaryDirectory() as scratch:
        root = pathlib.Path(scratch)
        doc = root / "doc.md"
        doc.write_text(text)
        for name, source in (sources or {}).items():
            (root / name).write_text(source)
        return markers.check(fleet(files, baseline), [doc], root, with_plots=False)


class Rendering(unittest.TestCase):
    def test_a_small_results_file_renders_into_a_document(self):
        rendered = markers.render_text(DOC, figures_of(DATA))
        self.assertEqual(rendered, RENDERED)
        self.assertEqual(check(rendered), [])

    def test_an_edit_a_marker_that_does_not_parse_or_a_broken_figure_fails(self):
        for edit, says in [
                (("4 min 22 s", "4 min 23 s"), "doc.md:1: duration programs is not"),
                (("fig machine", "fig machinery"), "doc.md:1: machinery is no figure"),
                (("<!-- fig output programs -->", "<!--fig output programs -->"),
                 "doc.md:3: a figure marker that does not parse: <!--fig output programs -->"),
                (("```\n<!-- /fig -->", "```\n"), "doc.md:3: output programs is never closed"),
                (("`abc1234`<!-- /fig -->", "`abc1234`<!-- fig machine -->"),
                 "doc.md:1: a figure opens inside machine"),
                (("fig per_unit StackQuick", "fig per_unit NoSuchSort"),
                 "doc.md:2: per_unit NoSuchSort instructions 1 failed: KeyError")]:
            with self.subTest(says):
                problems = check(markers.render_text(DOC, figures_of(DATA))
                                 .replace(*edit))
                self.assertTrue(problems and says in problems[0], problems)

    def test_work_other_than_the_baselines_fails_and_names_the_cause(self):
        rendered = markers.render_text(DOC, figures_of(DATA))
        moved = {"StackQuick": {**COUNTS["StackQuick"], "instructions": 2960}}
        for data, says in [
                ({**DATA, "counts": moved}, "its counts digest is not that of the counts"),
                ({**DATA, "counts": moved, "context": {
                    **DATA["context"], "counts_digest": results.counts_digest(moved)}},
                 "it timed other work than the baseline's: StackQuick instructions 2,960 "
                 "against the baseline's 2,930"),
                (machine_file("A CPU", "25", "abc1234", moved, record_kind="full",
                              compiler="GNU 13.2.0"),
                 "it was built with GNU 13.2.0, the baseline with GNU 12.2.0"),
                ({**DATA, "counts": None}, "it holds no counted work")]:
            problems = check(rendered, {"a-f25-m1": data})
            self.assertIn(says, problems[0])
            self.assertIn(results.MEASURE, problems[0])

    def test_a_time_typed_into_a_source_fails(self):
        typed = "(about " "17 s on the " "Intel Xeon)"  # split, or this line would be found
        problems = check("", sources={"CMakeLists.txt": f'message("{typed}")\n# in seconds\n'})
        self.assertEqual(len(problems), 1)
        self.assertIn("CMakeLists.txt:1: a time or machine typed by hand", problems[0])


MOVED = {"StackQuick": {**COUNTS["StackQuick"], "mispredicted": 80}}
MEASURED = {"clock_before": [3.65, 3.5, 3.7], "clock_after": [3.75, 3.7, 3.9],
            "machine": {"Clock": {"ghz": [3.7] * 3, "ghz_by_multiply": [3.7] * 3,
                                  "multiply_cycles": [3] * 3},
                        "Load/L1d": {"bytes": [16384] * 3, "ns_per_load": [1.0, 0.9, 1.1]}}}
EPYC = machine_file("AMD EPYC", "25", "aaa1111", cases={
                "ArrayBubble/CorvelData/100000": {
                    "ms": [4000, 3900, 4100], "runs": [4000, 3900, 4100, 3950, 4050],
                    "counters": {"ns_per_exchange": 1.6, "ns_per_comparison": 1.0}},
                "ArrayBubbleBranchless/CorvelData/100000": {
                    "ms": [2000, 1950, 2100], "runs": [2000, 1950, 2100, 1990, 2010],
                    "counters": {"ns_per_comparison": 0.8}}})
EPYC["context"]["kernel_ghz"] = 3.5
MACHINES = {"amd-epyc-f25-m1": {**EPYC, **MEASURED},
            "intel-xeon-f6-m1": machine_file("Intel Xeon", "6", "bbb2222"),
            "intel-xeon-f5-m1": machine_file("Intel Xeon", "5", "ccc3333", MOVED)}
TABLE_DOC = "<!-- fig machines_table -->\n<!-- /fig -->\n"


class AcrossMachines(unittest.TestCase):
    def setUp(self):
        self.figures = figures_of(MACHINES["amd-epyc-f25-m1"], MACHINES)

    def test_a_row_per_machine_in_order_and_the_stale_one_marked_with_its_cause(self):
        shown = self.figures.machines_table()
        rows = [line for line in shown.splitlines() if line.startswith("| ") and "(family" in line]
        self.assertEqual([row.split(" | ")[0] for row in rows],
                         ["| AMD EPYC (family 25, model 1)", "| Intel Xeon (family 5, model 1) †",
                          "| Intel Xeon (family 6, model 1)"])
        # Per-core caches, from the kernel's bytes or an older file's lscpu words.
        self.assertIn("| 48 KiB, 1 MiB |", rows[0])
        # The means beside the ratio and the verdict that are computed from them.
        self.assertIn("| 3999, 7000 ms | **1.75 (1.70–1.80)** | 3.7 | 2848, 2822 ms | "
                      "no difference shown |", rows[0])
        self.assertIn("† Intel Xeon (family 5, model 1): it timed other work than the "
                      "baseline's: StackQuick mispredicted branches 80", shown)
        ratios = self.figures.machines_ratios_table().splitlines()
        self.assertIn("ArrayBubble / ArrayBubbleBranchless, CorvelData 100 000", ratios[0])
        self.assertIn("| **2.00 (1.90–2.06)** |", ratios[2])  # excludes 1: in bold
        self.assertIn("| – |", ratios[3])  # a record without that case

    def test_cycles_from_the_clock_of_the_same_record_and_dashes_without_it(self):
        rows = self.figures.machines_table().splitlines()
        # 1 ns at the median of the three readings, 3.7 GHz: 3.7 cycles.
        self.assertIn("| 48 KiB, 1 MiB | 3.70 GHz (3.65–3.75) |", rows[2])
        self.assertIn("| – | GNU 12.2.0", rows[3])  # a file from before the clock was read
        machine = self.figures.machine_figures_table().splitlines()
        # A record of one buffer, in its L1d: the curve stops short of the L2.
        self.assertIn("| 3.70 GHz (3.65–3.75) | 3.7 | – | – | 3.7 (16 KiB, 4 KiB pages) | – |",
                      machine[2])
        # The curve's only plateau runs past the L2 the kernel reports.
        past = {**MACHINES["amd-epyc-f25-m1"], "context": {
            **MACHINES["amd-epyc-f25-m1"]["context"], "caches": {"L1d": 8192, "L2": 12288}}}
        self.assertEqual(cycles.level_figure(Machine(past, "past"), "L2").missing, "no step")
        steps = self.figures.steps_table().splitlines()
        # The twin's two dependent operations a comparison: 2 cycles at least.
        self.assertIn("| ArrayBubbleBranchless | AMD EPYC (family 25, model 1) | "
                      "2.0 (2 dependent operations) | – | 3.0 (1.48×) |", steps)
        # A machine without a clock renders its dashes where it has a row,
        # and has no row of steps that it could not count in cycles.
        self.assertIn("| Intel Xeon (family 6, model 1) | – | – | – | – | – | – |",
                      machine)
        self.assertFalse([row for row in steps if row.startswith("| ") and "Intel Xeon" in row])

    def test_an_interval_that_excludes_1_says_so_however_it_rounds(self):
        def found(value, low, high, level=0.97):
            return Interval(value, low, high, level, "rank", (5, 5))
        self.assertEqual(interval(found(1.004, 1.001, 1.008)), "**1.004 (1.001–1.008)**")
        self.assertEqual(interval(found(1.0, 0.95, 1.06)), "1.00 (0.95–1.06)")
        # Wholly above 1, but from too few repetitions to say so: its level, no bold.
        self.assertEqual(interval(found(1.2, 1.1, 1.3, 0.9)), "1.20 (1.10–1.30, 90%)")

    def test_the_docs_show_the_latest_full_record_and_only_its_work_fails_the_check(self):
        files = {**MACHINES, "amd-epyc-f26-m1": machine_file("AMD EPYC", "26", "ddd4444",
                                                             record_kind="full"),
                 "amd-epyc-f27-m1": machine_file("AMD EPYC", "27", "eee5555",
                                                 record_kind="full", date="2026-12-01")}
        self.assertEqual(fleet(files).docs_name(), "amd-epyc-f26-m1")
        rendered = markers.render_text(TABLE_DOC, figures_of(None, files))
        self.assertEqual(check(rendered, files), [])  # intel-xeon-f5-m1 is marked, not failed
        self.assertIn("is not what the results files render",
                      check(rendered.replace("2848, 2822", "2848, 2823"), files)[0])
        stale = {**files, "amd-epyc-f26-m1": {**machine_file("AMD EPYC", "26", "ddd4444", MOVED,
                                                             record_kind="full")}}
        self.assertIn("amd-epyc-f26-m1.json, the docs' machine", check(rendered, stale)[0])

    def test_a_file_named_for_another_machine_fails(self):
        renamed = {**MACHINES, "intel-xeon-platinum-f6-m106": MACHINES["amd-epyc-f25-m1"]}
        self.assertIn("docs/results/intel-xeon-platinum-f6-m106.json holds the results of "
                      "amd-epyc-f25-m1: a file is named after its machine",
                      check("", renamed)[0])

    def test_a_record_replaces_its_own_file_resumes_it_or_refuses(self):
        full = {"context": {"commit": "aaa", "record": "full", "compiler": "GNU"},
                "seconds": {"counts": 1}, "complete": False}
        # what is in the file, what the record is, and what it does.
        for kept, short, commit, does in [
                (None, False, "aaa", "starts"), (full, False, "aaa", "resumes"),
                ({**full, "complete": True}, False, "aaa", "starts"),
                (full, False, "bbb", "starts"), (full, True, "aaa", "refuses")]:
            with self.subTest(kept=kept, short=short, commit=commit):
                context = {"commit": commit, "record": "short" if short else "full",
                           "compiler": "GNU"}
                try:
                    data = results.starting_data(kept, context, short)
                    found = "resumes" if data is kept else "starts"
                except SystemExit:
                    found = "refuses"
                self.assertEqual(found, does)


@unittest.skipUnless(HAS_GNUPLOT, "the plots need gnuplot (apt-get install gnuplot-nox)")
class Plots(unittest.TestCase):
    def setUp(self):
        self.root = pathlib.Path(tempfile.mkdtemp())
        self.addCleanup(shutil.rmtree, self.root)
        (self.root / "docs").mkdir()
        (self.root / "docs" / "sortbench.svg").write_text("<svg/>\n")
        self.files = fleet({**MACHINES, "a-f25-m1": {**DATA, "full_run": {
            "cases": {}, "plots": {"docs/sortbench.svg": results.file_digest(
                self.root / "docs" / "sortbench.svg")}}}})
        figures.render(self.files, self.root)

    def test_a_plot_edited_by_hand_fails_the_check(self):
        self.assertEqual(markers.plot_problems(self.files, self.root), [])
        for name in ("sortbench.svg", "machines_cycles.svg"):
            with self.subTest(name):
                plot = self.root / "docs" / name
                drawn = plot.read_text()
                plot.write_text(drawn.replace("<svg", "<svg data-edited='yes'", 1))
                self.assertIn(f"docs/{name} is not",
                              markers.plot_problems(self.files, self.root)[0])
                plot.write_text(drawn)

    def test_render_writes_the_report_page_and_says_where(self):
        (self.root / results.PAGE).unlink()
        with contextlib.redirect_stderr(io.StringIO()) as said:
            figures.render(self.files, self.root)
        self.assertIn("wrote the report, build/release/report.html", said.getvalue())
        self.assertIn("AMD EPYC (family 25, model 1)", (self.root / results.PAGE).read_text())

    def test_a_cpu_named_with_quotes_and_markup_is_drawn_as_named(self):
        named = {**MACHINES["amd-epyc-f25-m1"], "context": {
            **MACHINES["amd-epyc-f25-m1"]["context"], "cpu": "O'Brien & Sons ^2_x"}}
        svg = plots.interactive(fleet({"a-cpu": named}), "cycles")
        self.assertIn("<text>O'Brien &amp; Sons ^2_x (family 25, model 1)</text>", svg)
        self.assertIn("showHypertext(evt,'O\u2019Brien &amp; Sons ^2_x (family 25, model 1), "
                      "ArrayBubble", svg)

    def test_render_without_gnuplot_writes_nothing_and_names_it(self):
        with mock.patch("shutil.which", return_value=None), \
                self.assertRaisesRegex(SystemExit, "need gnuplot"):
            figures.render(self.files, self.root)


class CompareRefusesWhatItCannotReadWhole(unittest.TestCase):
    """`figures.py compare` on every kind of bad input: one line on standard
    error naming the file and what is wrong, status 2, nothing else."""

    def setUp(self):
        self.dir = pathlib.Path(tempfile.mkdtemp())
        self.addCleanup(shutil.rmtree, self.dir)
        self.results = self.dir / "results"
        self.results.mkdir()
        for name, data in MACHINES.items():
            (self.results / f"{name}.json").write_text(json.dumps(data))

    def compare(self, *given):
        return subprocess.run([sys.executable, str(BENCH / "figures" / "figures.py"), "compare",
                               *given, "--results-dir", str(self.results)],
                              capture_output=True, text=True)

    def written(self, name, text):
        (self.dir / name).write_text(text)
        return str(self.dir / name)

    def test_each_bad_input_gets_one_line_and_status_2(self):
        whole = json.dumps(MACHINES["amd-epyc-f25-m1"])
        undated = json.loads(whole)
        del undated["context"]["date"]
        for given, says in [
                (self.written("not.json", "not json"), "not.json: not whole JSON"),
                (self.written("empty.json", ""), "empty.json: empty"),
                (self.written("object.json", '{"a": 1}'), "object.json: no context"),
                (self.written("list.json", "[1, 2, 3]"), "list.json: a JSON list, where a "
                                                         "results file is an object"),
                (self.written("half.json", whole[:len(whole) // 2]), "half.json: not whole JSON"),
                (self.written("undated.json", json.dumps(undated)),
                 "undated.json: no context.date"),
                (str(self.dir / "missing.json"), "missing.json: cannot be read: no such file"),
                ("no-such-machine", "no results file named no-such-machine in")]:
            with self.subTest(says):
                run = self.compare(given, "intel-xeon-f6-m1")
                self.assertEqual(run.returncode, 2, run.stderr)
                self.assertEqual(len(run.stderr.splitlines()), 1, run.stderr)
                self.assertIn(says, run.stderr)
                self.assertEqual(run.stdout, "")

    def test_render_and_check_refuse_a_broken_file_in_one_line_before_writing(self):
        (self.results / "intel-xeon-f6-m1.json").write_text('{"context": {"cpu": "A CPU"}}')
        for action in ("check", "render"):
            with self.subTest(action):
                run = subprocess.run([sys.executable, str(BENCH / "figures" / "figures.py"),
                                      action, "--results-dir", str(self.results)],
                                     capture_output=True, text=True)
                self.assertEqual((run.returncode, run.stdout), (2, ""), run.stderr)
                self.assertEqual(run.stderr.splitlines(), [
                    f"figures: {self.results / 'intel-xeon-f6-m1.json'}: no context.compiler, "
                    "context.date, context.commit, context.caches"])

    def test_the_same_file_twice_is_refused_by_name_or_by_path(self):
        for given in [("intel-xeon-f6-m1", "intel-xeon-f6-m1"),
                      ("intel-xeon-f6-m1", str(self.results / "intel-xeon-f6-m1.json"))]:
            run = self.compare(*given)
            self.assertEqual((run.returncode, len(run.stderr.splitlines())), (2, 1), run.stderr)
            self.assertIn("are the same file", run.stderr)

    def test_a_path_is_read_as_itself_whatever_its_name(self):
        (self.dir / "other").mkdir()
        copy = self.dir / "other" / "amd-epyc-f25-m1.json"
        copy.write_text(json.dumps(MACHINES["intel-xeon-f6-m1"]))
        run = self.compare(str(copy), "amd-epyc-f25-m1")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertIn(f"A: {copy}: Intel Xeon (family 6, model 1)", run.stdout)
        self.assertIn(": AMD EPYC (family 25, model 1)", run.stdout.splitlines()[1])

    def test_a_file_without_a_sortbench_run_says_why_in_each_of_its_rows(self):
        run = self.compare("intel-xeon-f6-m1", "amd-epyc-f25-m1")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertIn("| ArrayBubble / ArrayBubbleBranchless, CorvelData 100 000 | – (no sortbench "
                      "run) |", run.stdout)
        self.assertIn("no sortbench run of the bubble sorts", run.stdout)


def aggregate(case, statistic, ms, **counters):
    return {"run_name": f"{case}/manual_time", "aggregate_name": statistic, "real_time": ms,
            "per_element": ms / 1e6, "iterations": 5, **counters}


class SortbenchRuns(unittest.TestCase):
    def test_keeps_each_case_on_random_input_and_the_programs_data(self):
        run = {"context": {"sorts": "[]", "shapes": '["Random", "Descending"]',
                           "program_data": '["DunmarkData"]'},
               "benchmarks": [aggregate("Q/Random/8", "max", 4), aggregate(
                   "Q/Random/8", "median", 2, pivot_comparisons=7.0),
                              aggregate("Q/Random/8", "min", 1),
                              aggregate("Q/Descending/8", "median", 9),
                              aggregate("Q/DunmarkData/9", "median", 3)]}
        cases = record.reduced(run)["cases"]
        self.assertEqual(sorted(cases), ["Q/DunmarkData/9", "Q/Random/8"])
        self.assertEqual(cases["Q/Random/8"]["ms"], [2, 1, 4])
        self.assertEqual(cases["Q/Random/8"]["counters"], {"pivot_comparisons": 7.0})

    def test_keeps_every_repetition_and_a_single_one_whole(self):
        def repetition(case, ms, **counters):
            return {"run_name": f"{case}/repeats:{3 if 'Random' in case else 1}/manual_time",
                    "run_type": "iteration", "real_time": ms, "per_element": ms / 1e6,
                    "iterations": 1, **counters}
        run = {"context": {"sorts": "[]", "shapes": '["Random"]', "program_data": "[]"},
               "benchmarks": [repetition("Q/Random/8", ms) for ms in (3, 1, 2)]
               + [aggregate("Q/Random/8/repeats:3", statistic, ms) for statistic, ms in
                  (("median", 2), ("min", 1), ("max", 3))]
               + [repetition("Q/Random/16", 5, comparisons=9.0)]}
        cases = record.reduced(run)["cases"]
        self.assertEqual(cases["Q/Random/8"]["runs"], [3, 1, 2])  # in the order run
        # No aggregates of one repetition: it is the median, fastest and slowest.
        self.assertEqual((cases["Q/Random/16"]["ms"], cases["Q/Random/16"]["counters"]),
                         ([5, 5, 5], {"comparisons": 9.0}))


    def test_keeps_each_machine_case_with_its_counters_over_the_repetitions(self):
        run = {"benchmarks": [
            {"run_name": "Machine/Load/16384/min_time:0.050/manual_time",
             "aggregate_name": statistic, "real_time": 9.0, "iterations": 3, "bytes": 16384.0,
             "ns_per_load": value, "huge_pages": 1.0}
            for statistic, value in (("median", 4.1), ("min", 4.0), ("max", 4.4), ("mean", 4.2))]
            + [{"run_name": "Machine/Clock/manual_time", "run_type": "iteration", "ghz": 3.0}]}
        self.assertEqual(record.machine_figures(run), {"Load/16384": {
            "bytes": [16384.0] * 3, "ns_per_load": [4.1, 4.0, 4.4], "huge_pages": [1.0] * 3}})

    def test_a_cache_per_core_from_the_kernels_bytes_or_an_older_files_words(self):
        for found, shown in [(32768, "32 KiB"), (1310720, "1.25 MiB"), ("32K", "32 KiB"),
                             ("64 KiB (2 instances)", "32 KiB"), ("32 MiB (1 instance)", "32 MiB"),
                             (None, "–")]:
            self.assertEqual(cache(machine({"context": {"caches": {"L1d": found} if found
                                                        else {}}}), "L1d"), shown)


@unittest.skipUnless(HAS_SCIPY, "compare_builds.py needs SciPy for /usr/bin/python3")
class CompareBuildsJson(unittest.TestCase):
    """compare_builds.py's JSON, from stand-ins that report at once, through
    every figure that reads it: the contract in seconds rather than after a
    record."""

    def compare(self, project, *args):
        run = subprocess.run([str(COMPARE_BUILDS), "--runs", "3", *args], cwd=project.path,
                             capture_output=True, text=True)
        self.assertIn(run.returncode, (0, 1), run.stderr)

    def test_feeds_every_figure_that_reads_it(self):
        project = stand_ins.Repository(1100, 2200)
        self.addCleanup(project.remove)
        found = {}
        for step, args in [("slowdown", ["--commits", "HEAD~1,HEAD", "--fail-slower", "5"]),
                           ("programs", ["--build-dir",
                                         str(project.path / "build/commits" / project.short()
                                             / "build")])]:
            out = project.path / "build" / f"{step}.json"
            self.compare(project, *args, "--json", str(out))
            found[step] = json.loads(out.read_text())
        data = {"context": {"cpu": "A CPU", "family": "1", "model": "2", "compiler": "GNU",
                            "date": "2026-12-10", "commit": "abc1234",
                            "caches": {"L1d": "32 KiB", "L2": "1 MiB"}},
                "candidates": found["slowdown"], **found}
        rendered = figures_of(data, baseline={"sorts": {}})
        for call in ["sample_reports", "output programs", "verdict corvel", "run_spread",
                     "outside_sorts dunmark", "wall_and_memory", "run_table", "output slowdown",
                     "candidates_table", "compared_ratio slowdown dunmark_recursive_quicksort",
                     "machines_table", "machines_ratios_table"]:
            with self.subTest(call):
                self.assertTrue(rendered.render(call))


if __name__ == "__main__":
    unittest.main()
