#!/usr/bin/env python3
"""The figures that the README and the docs quote: measured into one results
file per machine, docs/results/<machine>.json, and rendered from them into
the docs.

    figures.py measure --build-dir build/release --compiler "GNU 12.2.0"
    figures.py measure --short --build-dir build/release --compiler "GNU 12.2.0"
    figures.py render
    figures.py check
    figures.py compare amd-epyc-f25-m17 intel-xeon-f6-m167

measure runs every measurement the docs quote, on the machine at hand and
at a clean checkout, with progress on standard error; --short measures
only what the comparison across machines shows, in minutes. Both first
check that every tool they need is present, and write the machine's file
after each step: a record run again at the same commit resumes after the
last step it kept; at another commit it starts over. A machine's file is
named after its CPU (amd-epyc-f25-m17.json); a record touches no other
machine's file. render writes every figure into the docs again from the
files, without measuring, draws the plots of the comparison across
machines (it needs gnuplot) and writes the report page,
build/release/report.html. The detailed docs show the machine of the
latest full record; the comparison across CPUs shows every file. check, a
test, fails where a file is not named after the machine in it or lacks a
field the docs need, where a figure in a doc is not what the files render
(edited by hand), where a plot is not what was drawn, where a figure marker
does not parse, where a file's counts digest is not that of the counts it
holds, where the docs' machine timed other work than the baseline's, and
where a source states a time that no file holds. compare sets two
machines' figures side by side, each with its ratio and range, and ends
with each one's answer in words.

This command is thin over the model of the results and its views:

    results.py      the results files on disk: loading them all, a name against its
                    machine, where a record starts, the digests
    record.py       the record and its steps, which writes a machine's file
    markers.py      the figure markers in the docs: finding, rendering, the check
    model/          each file read and checked once (machine.py), how sure a figure
                    is (confidence.py), figures in cycles and whether they can be
                    true (cycles.py), every machine side by side (fleet.py), each
                    CPU's answer and what differs (answers.py)
    views/          the model written: Markdown tables (tables.py) and words
                    (words.py), the docs' vocabulary (vocabulary.py, docs/), the
                    comparison of two machines (compare.py), plots (plots.py), the
                    report page (page.py), and how a figure is written in all of
                    them (text.py)

and over bench/common/, what bench/'s tools share (the machine's identity
among it).
"""

import argparse
import json
import pathlib
import shutil
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1]))
import markers  # noqa: E402
import record  # noqa: E402
import results  # noqa: E402
from model.machine import BrokenFile, load  # noqa: E402
from results import BASELINE, PAGE, RESULTS, ROOT, load_results, progress  # noqa: E402
from views import compare, page, plots  # noqa: E402
from views.vocabulary import Figures, Unknown  # noqa: E402


def render(fleet, root=ROOT):
    """Renders every doc's figures under `root` and draws the plots across
    machines into its docs/, or writes nothing where it cannot do all."""
    if not shutil.which("gnuplot"):
        sys.exit("figures: nothing rendered: the plots across CPUs need gnuplot "
                 "(apt-get install gnuplot-nox)")
    problems = [line for name, machine in fleet.machines.items()
                for line in results.file_problems(name, machine)]
    if problems or fleet.docs_name() is None:
        sys.exit("figures: nothing rendered: " + ("\n".join(problems) or
                                                  "no complete full record to show"))
    figures = Figures(fleet.docs_machine(), fleet.baseline, fleet)
    docs = markers.markdown_files(root)
    try:
        rendered = {path: markers.render_text(path.read_text(), figures, path.relative_to(root))
                    for path in docs}
    except (Unknown, markers.MarkerError) as error:
        sys.exit(f"figures: nothing rendered: {error}")
    for path, text in rendered.items():
        if text != path.read_text():
            path.write_text(text)
            progress(f"rendered {path.relative_to(root)}")
    drawn = plots.draw(fleet, root / "docs")
    progress("drew " + ", ".join(f"docs/{name}" for name in drawn))
    written = page.write(fleet, root / PAGE, markers.headed_figures(docs, page.DETAILED, root))
    progress(f"wrote the report, {written.relative_to(root)}: open it in a browser")


def compare_sides(given, results_dir):
    """The two files `compare` was given, each a path (holding a '/' or
    ending in .json) or the name of a file in `results_dir`: [(shown as,
    data), ...]. Exits with one line and status 2 on a name that is no file,
    a file that is not whole, or the same file twice."""
    paths = []
    for name in given:
        path = pathlib.Path(name)
        if "/" not in name and path.suffix != ".json":
            path = results_dir / f"{name}.json"
            if not path.exists():
                there = ", ".join(sorted(found.stem for found in results_dir.glob("*.json")))
                fail(f"compare: no results file named {name} in {results_dir} "
                     f"(there are: {there or 'none'})")
        paths.append(path)
    if paths[0].exists() and paths[1].exists() and paths[0].resolve() == paths[1].resolve():
        fail(f"compare: {given[0]} and {given[1]} are the same file, "
             f"{paths[0].resolve()}: nothing to compare")
    try:
        return [(str(path), load(path)) for path in paths]
    except BrokenFile as error:
        fail(str(error))


def fail(line):
    """One line on standard error, and status 2."""
    print(f"figures: {line}", file=sys.stderr)
    sys.exit(2)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("action", choices=("measure", "render", "check", "compare"))
    parser.add_argument("machines", nargs="*", metavar="MACHINE",
                        help="compare: two machines, by file name (amd-epyc-f25-m17) or path")
    parser.add_argument("--build-dir", type=pathlib.Path, default=ROOT / "build" / "release")
    parser.add_argument("--compiler", default="unknown compiler")
    parser.add_argument("--short", action="store_true",
                        help="measure only what the comparison across machines shows")
    parser.add_argument("--results-dir", type=pathlib.Path, default=RESULTS,
                        help="where the machines' files are, for a trial record")
    args = parser.parse_args()
    if args.short and args.action != "measure":
        parser.error("--short goes with measure")
    if (args.action == "compare") != bool(args.machines) or len(args.machines) not in (0, 2):
        parser.error("compare takes two machines, and nothing else does")
    baseline = json.loads(BASELINE.read_text())
    if args.action == "compare":
        (a_where, a), (b_where, b) = compare_sides(args.machines, args.results_dir)
        print(compare.text(compare.pair(a, b, baseline, results.counts_digest,
                                        (a_where, b_where))))
        return 0
    if args.action == "measure":
        record.measure(args.build_dir.resolve(), args.compiler, args.short, args.results_dir)
        if args.results_dir.resolve() != RESULTS:
            return 0  # a trial record: the docs render from docs/results/ alone
    try:
        fleet = load_results(args.results_dir, baseline)
    except BrokenFile as error:
        fail(str(error))
    if args.action == "check":
        problems = markers.check(fleet, markers.markdown_files())
        print("\n".join(problems) or "every figure is the results files'")
        return 1 if problems else 0
    render(fleet)
    return 0


if __name__ == "__main__":
    sys.exit(main())
