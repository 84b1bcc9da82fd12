"""The record: every measurement the docs quote (the full record) or what the
comparison across CPUs shows (the short one), made on the machine at hand at
a clean checkout, step by step into the machine's results file.

Both records measure the machine itself (machine_probe: its clock, load
latency curve and the cost of a misprediction) and read its clock before
and after their timed cases, so that a time can be turned into cycles of
the clock the machine ran at, and read what else the machine was doing
before and after, so that a record made beside other work says so. Only
the full record draws the sortbench
plots that the detailed docs show, and keeps their digests: its machine is
the one the detailed docs show.
"""

import contextlib
import datetime
import json
import os
import pathlib
import re
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

from common.counted_work import moved
from common.machine import load, machine, machine_name, shared_with
from markers import headed_figures, markdown_files
from model import cycles
from model.machine import BrokenFile, Machine
from results import (BASELINE, PAGE, RESULTS, ROOT, counts_digest, file_digest, load_results,
                     progress, starting_data)
from views import page
from views.plots import PLOTS, SORTBENCH_PLOTS
from views.text import duration

HERE = pathlib.Path(__file__).resolve().parent
COMPARE_BUILDS = ROOT / "bench" / "compare_builds" / "compare_builds.py"
SORTBENCH_SCRIPTS = ROOT / "bench" / "sortbench"

# The builds that the docs compare: the default first, each other against it.
CANDIDATES = "gcc-O2-lto,gcc-O2,gcc-O3-lto"
# A slowdown to show what comparing two commits says, made from HEAD.
SLOWDOWN = HERE / "branchy_partition.patch"
SLOWDOWN_COMMIT = "Put the partition loop's branch back"

# What pass_profile times pass by pass: each bubble sort and its twin on
# corvel's data at corvel's size, and the array sort and its twin at 16 384
# on random input, where its branch cost nothing on the CPU that first
# showed a turn; the full record adds the list sort and its twin there.
# Four repetitions each, the fewest with which the rank test can set a
# tenth against its twin's at 95%, and the full record five; the overhead
# of timing each pass, whole sorts watched and not in turns, where passes
# are shortest of those profiled.
BUBBLE_SORTS = ("ArrayBubble", "ListBubble", "ArrayBubbleBranchless", "ListBubbleBranchless")
PROFILED = [f"{sort}/CorvelData/100000" for sort in BUBBLE_SORTS] + [
    "ArrayBubble/Random/16384", "ArrayBubbleBranchless/Random/16384"]
PROFILED_IN_FULL = ["ListBubble/Random/16384", "ListBubbleBranchless/Random/16384"]
PROFILE_REPETITIONS = {"short": 4, "full": 5}
OVERHEAD = ("ArrayBubble/Random/16384", "ListBubble/Random/16384")
OVERHEAD_REPETITIONS = 10

# Limits on the address space under which each program cannot start its
# work, so that its own check says what it needs.
TOO_LITTLE_MEMORY = {"corvel": 8000000, "dunmark": 500000000}


def git(*args, cwd=ROOT):
    return subprocess.run(["git", *args], cwd=cwd, check=True, capture_output=True,
                          text=True).stdout.strip()


def compare_builds(*args, expect_slower=False):
    """What compare_builds.py finds, as data. Status 1 (slower) is taken
    only where `expect_slower` and every sort was compared."""
    with tempfile.NamedTemporaryFile("r", suffix=".json") as out:
        run = subprocess.run([str(COMPARE_BUILDS), *args, "--json", out.name], cwd=ROOT,
                             stdout=subprocess.DEVNULL)
        found = json.loads(out.read() or "{}")
    complete = found.get("status") == run.returncode and all(
        "ratio" in sort for c in found.get("comparisons", []) for sort in c["sorts"].values())
    if run.returncode == 0 or (run.returncode == 1 and expect_slower and complete):
        return found
    sys.exit(f"figures: compare_builds.py {' '.join(args)} exited with status "
             f"{run.returncode}{'' if complete else ', its results incomplete'}")


def slowdown_commit():
    """A commit of HEAD with SLOWDOWN applied, made in a worktree of its own
    and removed with it; the commit stays for compare_builds to check out."""
    with tempfile.TemporaryDirectory() as scratch:
        tree = pathlib.Path(scratch) / "slowdown"
        git("worktree", "add", "--detach", str(tree), "HEAD")
        try:
            git("apply", str(SLOWDOWN), cwd=tree)
            git("-c", "user.name=figures", "-c", "user.email=figures@localhost", "commit",
                "-qam", SLOWDOWN_COMMIT, cwd=tree)
            return git("rev-parse", "HEAD", cwd=tree)
        finally:
            git("worktree", "remove", "--force", str(tree))


def pinned():
    """A command's prefix that runs it on one core where there are two."""
    return ["taskset", "-c", "1"] if shutil.which("taskset") and os.cpu_count() > 1 else []


def run_sortbench(binary, out, *args):
    """A sortbench run into `out`, on one core where there are two; what it
    says on the terminal only where it fails."""
    run = subprocess.run([*pinned(), str(binary), *args, f"--benchmark_out={out}"],
                         capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit(f"figures: {binary.name} {' '.join(args)} failed with status "
                 f"{run.returncode}:\n{run.stderr.strip()}")


def sortbench(binary, out, *args):
    """A sortbench run into `out` and its summary."""
    run_sortbench(binary, out, *args)
    return subprocess.run([sys.executable, str(SORTBENCH_SCRIPTS / "summarize_sortbench.py"),
                           str(out)], check=True, capture_output=True, text=True).stdout


def reduced(results, shapes=None):
    """Of a sortbench run, what the docs quote: each case on random input and
    on the programs' data (or on `shapes`), its time in ms and per element in
    ns as [median, fastest, slowest], every repetition's ms in the order run,
    so that an interval or a test can be made again from the file, and its
    counters' medians."""
    context = results["context"]
    kept = shapes or [json.loads(context["shapes"])[0]] + json.loads(context["program_data"])
    cases = {}
    for run in results["benchmarks"]:
        sort, shape, size = run["run_name"].split("/")[:3]
        statistic = run.get("aggregate_name")
        repetition = run.get("run_type") == "iteration"
        if shape not in kept or not (repetition or statistic in ("median", "min", "max")):
            continue
        case = cases.setdefault(f"{sort}/{shape}/{size}",
                                {"ms": [0, 0, 0], "ns": [0, 0, 0], "runs": []})
        if repetition:
            case["runs"].append(run["real_time"])
            case.setdefault("single", run)
            continue
        _aggregate(case, ("median", "min", "max").index(statistic), run)
    for case in cases.values():
        single = case.pop("single", None)
        if len(case["runs"]) == 1:  # no aggregates of one repetition: it is all three
            for slot in range(3):
                _aggregate(case, slot, single)
    return {"context": {key: context[key] for key in ("sorts", "shapes", "program_data")},
            "cases": cases}


def _aggregate(case, slot, run):
    """Puts `run` into `case` as its median (slot 0), fastest or slowest,
    and the median's counters as the case's."""
    case["ms"][slot] = run["real_time"]
    case["ns"][slot] = run["per_element"] * 1e9
    if slot == 0:
        case["counters"] = {key: value for key, value in run.items()
                            if key not in ("per_element", "real_time", "cpu_time")
                            and isinstance(value, (int, float)) and not
                            key.startswith(("repetition", "iterations", "threads",
                                            "family_index", "per_family"))}


# What a machine_probe case reports beside Google Benchmark's own fields.
MACHINE_COUNTERS = re.compile(r"ghz\w*|bytes|huge_pages|multiply_cycles|ns_per_\w+")


def machine_figures(results):
    """Of a machine_probe run, each case's counters as [median, lowest,
    highest] over its repetitions: {'Clock': {'ghz': [...]}, 'Load/4096':
    {'bytes': [...], 'ns_per_load': [...]}, ...}."""
    found = {}
    for run in results["benchmarks"]:
        statistic = run.get("aggregate_name")
        if statistic not in ("median", "min", "max"):
            continue
        case = "/".join(part for part in run["run_name"].split("/")[1:]
                        if part not in ("manual_time", "real_time") and ":" not in part)
        slot = ("median", "min", "max").index(statistic)
        for key, value in run.items():
            if MACHINE_COUNTERS.fullmatch(key):
                found.setdefault(case, {}).setdefault(key, [0, 0, 0])[slot] = value
    return found


def measure_machine(binary, *args):
    """The machine's figures, from machine_probe with `args`."""
    with tempfile.TemporaryDirectory() as scratch:
        out = pathlib.Path(scratch) / "machine.json"
        run_sortbench(binary, out, *args)
        return machine_figures(json.loads(out.read_text()))


def read_clock(binary):
    """The clock in GHz, [median, lowest, highest], from machine_probe's chain of additions."""
    return measure_machine(binary, "--benchmark_filter=Clock")["Clock"]["ghz"]


def pass_profiles(build, kind):
    """Each bubble sort and its twin timed pass by pass, on one core."""
    cases = PROFILED + (PROFILED_IN_FULL if kind == "full" else [])
    with tempfile.TemporaryDirectory() as scratch:
        out = pathlib.Path(scratch) / "passes.json"
        run = subprocess.run([*pinned(), str(build / "bench" / "pass_profile" / "pass_profile"),
                              f"--repetitions={PROFILE_REPETITIONS[kind]}", f"--out={out}",
                              f"--overhead={','.join(OVERHEAD)}",
                              f"--overhead-repetitions={OVERHEAD_REPETITIONS}", *cases],
                             capture_output=True, text=True)
        if run.returncode != 0:
            sys.exit(f"figures: pass_profile failed with status {run.returncode}:\n"
                     f"{run.stderr.strip()}")
        found = json.loads(out.read_text())
    return {"profiles": found["profiles"], "overhead": found["overhead"]}


def counted_work(build):
    """Each sort's work as Callgrind counts it for the build that is timed,
    and a line on how it stands against the baseline."""
    program = build / "bench" / "work_counts" / "work_counts"
    run = subprocess.run([sys.executable, str(HERE.parent / "work_counts" / "work_counts.py"),
                          "--program", str(program), "--json"], capture_output=True, text=True,
                         check=True)
    counts = json.loads(run.stdout)["sorts"]
    moved_counts = moved(counts, json.loads(BASELINE.read_text()))
    if moved_counts:
        progress("the build that is timed does other work than the baseline records: "
                 + "; ".join(moved_counts) + ". Its figures will be marked as of other work")
    return counts


def too_little_memory(build):
    """What each program says, in its own words, under an address space too small for it."""
    said = {}
    for program, limit in TOO_LITTLE_MEMORY.items():
        run = subprocess.run([str(build / program / program)], capture_output=True,
                             preexec_fn=lambda limit=limit: resource.setrlimit(
                                 resource.RLIMIT_AS, (limit, limit)))
        message = run.stderr.decode("gbk").strip()
        if run.returncode == 0 or not re.search(r"\d+ MB$", message):
            sys.exit(f"figures: {program} under a limit of {limit} bytes did not refuse with "
                     f"its need: status {run.returncode}, {message!r}")
        said[program] = message
    return said


def missing_tools(build):
    """The tools a record needs that this machine lacks, a phrase each."""
    cache = build / "CMakeCache.txt"
    needs = {"gnuplot, which draws the plots the record renders (apt-get install gnuplot-nox)":
                 shutil.which("gnuplot"),
             "Valgrind (apt-get install valgrind)": shutil.which("valgrind"),
             "GNU time (apt-get install time)": pathlib.Path("/usr/bin/time").exists(),
             "SciPy for /usr/bin/python3 (apt-get install python3-scipy)":
                 subprocess.run(["/usr/bin/python3", "-c", "import scipy"],
                                capture_output=True).returncode == 0,
             f"sortbench and machine_probe in {build} (apt-get install libbenchmark-dev, then "
             "build)": (build / "bench" / "sortbench" / "sortbench").exists() and (
                 build / "bench" / "machine" / "machine_probe").exists(),
             f"work_counts in {build} (apt-get install valgrind, then configure again)":
                 (build / "bench" / "work_counts" / "work_counts").exists(),
             f"pass_profile in {build} (build it)":
                 (build / "bench" / "pass_profile" / "pass_profile").exists(),
             "sortbench with pdqsort.h (apt-get install pdqsort-dev, then configure again)":
                 cache.exists() and "have_pdqsort_h:INTERNAL=1" in cache.read_text()}
    return [name for name, present in needs.items() if not present]


def record_steps(build, short):
    """(name, what, how) of each step of a record, in order: the timed ones
    between two readings of the clock."""
    binary = build / "bench" / "sortbench" / "sortbench"
    probe = build / "bench" / "machine" / "machine_probe"
    full = build / "bench" / "figures" / "sortbench_full.json"
    runs = "5" if short else "10"
    first = [("counts", "each sort's work in this build, under Callgrind (work_counts.py)",
              lambda: counted_work(build))]
    if not short:
        first.append(("limits", "what each program says under too small a memory limit",
                      lambda: too_little_memory(build)))
    first += [("clock_before", "the clock, before the timed cases (machine_probe)",
               lambda: read_clock(probe)),
              ("machine", "the machine: its clock, load latency curve and a misprediction's "
                          "cost (machine_probe)", lambda: measure_machine(probe)),
              ("programs", f"both programs {runs} times, interleaved (compare_builds.py "
                           f"--runs {runs})",
               lambda: compare_builds("--runs", runs, "--build-dir", str(build)))]
    kind = "short" if short else "full"
    last = [("passes", f"each bubble sort and its twin timed pass by pass, "
                       f"{PROFILE_REPETITIONS[kind]} repetitions, on one core (pass_profile)",
             lambda: pass_profiles(build, kind)),
            ("clock_after", "the clock, after the timed cases", lambda: read_clock(probe))]
    if short:
        return first + [("short_run", "sortbench: what the comparison across CPUs shows, five "
                                      "repetitions of each case cited, on one core (sortbench "
                                      "--across-cpus)",
                         lambda: short_run(binary))] + last

    def slowdown():
        slow = slowdown_commit()
        return compare_builds("--commits", f"HEAD,{slow}", "--programs", "dunmark", "--runs",
                              "3", "--fail-slower", "5", expect_slower=True)

    def full_run():
        full.parent.mkdir(parents=True, exist_ok=True)
        summary = sortbench(binary, full)
        plots = [ROOT / "docs" / name for name in SORTBENCH_PLOTS]
        subprocess.run([sys.executable, str(SORTBENCH_SCRIPTS / "plot_sortbench.py"),
                        str(full), *map(str, plots)], check=True, stdout=subprocess.DEVNULL)
        return {"summary": summary, **reduced(json.loads(full.read_text())),
                "plots": {str(plot.relative_to(ROOT)): file_digest(plot) for plot in plots}}

    def quick_look():
        with tempfile.TemporaryDirectory() as scratch:
            return {"summary": sortbench(binary, pathlib.Path(scratch) / "quick.json",
                                         "--quick")}

    return first + [
        ("candidates", f"three builds, 3 rounds ({CANDIDATES})",
         lambda: compare_builds("--runs", "3", "--candidates", CANDIDATES)),
        ("slowdown", f"HEAD against HEAD with {SLOWDOWN.name} (compare_builds.py --commits)",
         slowdown),
        ("quick_look", "sortbench's quick look (sortbench --quick)", quick_look),
        ("full_run", f"sortbench's full run, on one core, into {full}, and the plots the "
                     "detailed docs show", full_run)] + last


def short_run(binary):
    with tempfile.TemporaryDirectory() as scratch:
        out = pathlib.Path(scratch) / "short.json"
        sortbench(binary, out, "--across-cpus")
        return reduced(json.loads(out.read_text()), ["Random", "CorvelData", "DunmarkData"])


def uncommitted():
    """The paths `git status` lists, relative to the checkout."""
    listed = subprocess.run(["git", "status", "--porcelain", "-z"], cwd=ROOT, check=True,
                            capture_output=True, text=True).stdout
    return [entry[3:] for entry in listed.split("\0") if len(entry) > 3]


def foreign_changes(paths, results_file):
    """Of uncommitted `paths`, those a record did not write: anything but
    this machine's results file, the docs it renders and the plots it
    draws, so that a noisy record can be run again before it is committed."""
    own = {str(doc.relative_to(ROOT)) for doc in markdown_files(ROOT)}
    if results_file.is_relative_to(ROOT):
        own.add(str(results_file.relative_to(ROOT)))
    own |= {f"docs/{name}" for name in (*PLOTS.values(), *SORTBENCH_PLOTS)}
    return [path for path in paths if path not in own]


def estimate(name, kind, earlier, others):
    """(seconds, whence) a step of a `kind` record (short, full) is expected
    to take: as long as it took in this machine's last record of that kind
    (`earlier`, a Machine or None), or the median over the other machines'
    of that kind; None where none ran it."""
    def ran(machine):
        return machine and machine.record == kind and name in machine.seconds
    if ran(earlier):
        return earlier.seconds[name], "as in this machine's last record"
    found = [machine.seconds[name] for machine in others if ran(machine)]
    return (statistics.median(found), "as on the other machines") if found else None


def whole_file(path):
    """The Machine of the results file at `path`, or None where there is none
    or it is not whole, as a record cut short leaves its own."""
    try:
        return read_machine(path)
    except BrokenFile:
        return None


def how_far(name, elapsed, expected):
    """A line on how far a step has come, and how long it has left."""
    if expected is None:
        return f"{name}: {duration(elapsed)} so far (no earlier record ran it)"
    seconds, whence = expected
    if elapsed < seconds:
        return (f"{name}: {duration(elapsed)} of about {duration(seconds)} ({whence}), about "
                f"{duration(seconds - elapsed)} left")
    return f"{name}: {duration(elapsed)}, past the {duration(seconds)} expected ({whence})"


# Seconds between two lines on a long step's progress.
PROGRESS_EVERY = 30


@contextlib.contextmanager
def reporting_progress(name, expected):
    """Says how far the step `name` has come every PROGRESS_EVERY seconds
    while it runs."""
    done = threading.Event()
    start = time.monotonic()

    def report():
        while not done.wait(PROGRESS_EVERY):
            progress(how_far(name, time.monotonic() - start, expected))
    thread = threading.Thread(target=report, daemon=True)
    thread.start()
    try:
        yield
    finally:
        done.set()
        thread.join()


def measure(build, compiler, short, results=RESULTS):
    """Every measurement a record makes, into this machine's file."""
    missing = missing_tools(build)
    if missing:
        sys.exit("figures: this machine lacks what the record needs: " + ", ".join(missing))
    kind = "short" if short else "full"
    context = {**machine(), "compiler": compiler, "commit": git("rev-parse", "--short", "HEAD"),
               "date": datetime.date.today().isoformat(), "record": kind}
    path = results / f"{machine_name(context)}.json"
    foreign = foreign_changes(uncommitted(), path)
    if foreign:
        sys.exit("figures: the checkout has uncommitted changes other than a record's own "
                 f"outputs ({', '.join(foreign)}): the figures name the commit they were "
                 "measured at, so commit first")
    # Its own file as it was written, to resume a record cut short; every
    # whole file, to say how long a step took before.
    kept = json.loads(path.read_text()) if path.exists() else None
    earlier = whole_file(path)
    others = [machine for other in sorted(results.glob("*.json"))
              if other != path and (machine := whole_file(other))]
    data = starting_data(kept, context, short)
    results.mkdir(parents=True, exist_ok=True)
    started = time.monotonic() - sum(data["seconds"].values())
    for name, what, run in record_steps(build, short):
        if name in data["seconds"]:
            continue
        expected = estimate(name, kind, earlier, others)
        progress(f"{what} ..." + (f" (about {duration(expected[0])}, {expected[1]})"
                                  if expected else ""))
        start, step_load = time.monotonic(), load()
        with reporting_progress(name, expected):
            data[name] = run()
        if shared := shared_with(step_load, load()):
            data.setdefault("shared", {})[name] = shared
            progress(f"{shared}: every figure of this step is less sure than its range says")
        data["seconds"][name] = round(time.monotonic() - start)
        if name == "counts":
            data["context"]["counts_digest"] = counts_digest(data["counts"])
        path.write_text(json.dumps(data, indent=1) + "\n")
    measured = Machine(data, path.stem)
    data["clock_spread"] = round(cycles.spread(measured), 3)
    for warning in cycles.doubts(measured):
        progress(f"no figure in cycles will be shown: {warning}")
    for warning in cycles.uncertain(measured):
        progress(f"every figure is less sure than its range says: {warning}")
    data["seconds"]["all"] = round(time.monotonic() - started)
    data["context"]["finished"] = datetime.datetime.now(datetime.timezone.utc).isoformat(
        timespec="seconds")
    data["complete"] = True
    path.write_text(json.dumps(data, indent=1) + "\n")
    shown = path.relative_to(ROOT) if path.is_relative_to(ROOT) else path
    progress(f"wrote {shown} in {duration(data['seconds']['all'])}")
    write_page(results)


def write_page(results):
    """The report page of every file in `results`, this record's with them,
    where render writes it; a file beside it that is not whole leaves it
    unwritten, and says so, since this record's own file is whole."""
    try:
        fleet = load_results(results, json.loads(BASELINE.read_text()))
    except BrokenFile as error:
        progress(f"the report page is not written: {error}")
        return
    page.write(fleet, ROOT / PAGE, headed_figures(markdown_files(), page.DETAILED))
    progress(f"wrote the report, {PAGE}: open it in a browser")
