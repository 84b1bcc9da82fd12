"""The results files, one per machine in docs/results/, named after its CPU:
loading them, which of them the detailed docs show, what a file lacks or
says against its name, where a record starts (afresh or resuming), the
digest of the counted work a file's times were measured with, and whether
that work is still the baseline's."""

import hashlib
import json
import pathlib
import sys

from common import counted_work
from common.machine import machine_name

ROOT = pathlib.Path(__file__).resolve().parents[2]
RESULTS = ROOT / "docs" / "results"
BASELINE = ROOT / "bench" / "work_counts" / "baseline.json"
# The commands that write the files and render the docs, as messages name them.
MEASURE = "cmake --build --preset release --target record_figures"
MEASURE_SHORT = "cmake --build --preset release --target record_machine"
RENDER = "cmake --build --preset release --target render_figures"


class BrokenFile(Exception):
    """A results file that cannot be read whole: one line, naming the file
    and what is wrong with it."""


def load(path):
    """The data of the results file at `path`, checked whole; BrokenFile
    where it is not."""
    path = pathlib.Path(path)
    try:
        text = path.read_text()
    except OSError as error:
        raise BrokenFile(f"{path}: cannot be read: {error.strerror.lower()}") from error
    if not text.strip():
        raise BrokenFile(f"{path}: empty, where a record writes its figures")
    try:
        data = json.loads(text)
    except json.JSONDecodeError as error:
        raise BrokenFile(f"{path}: not whole JSON ({error.msg.lower()}: line {error.lineno}"
                         f", column {error.colno}): a record cut short, or not a results "
                         "file") from error
    problem = shape_problem(data)
    if problem:
        raise BrokenFile(f"{path}: {problem}")
    return data


def _numbers(value, length=None):
    return (isinstance(value, list) and value and (length is None or len(value) == length)
            and all(isinstance(x, (int, float)) and not isinstance(x, bool) for x in value))


def shape_problem(data):
    """What keeps `data` from being a results file the figures can read, in a
    phrase, or None: every field a view reads, of the type it reads."""
    if not isinstance(data, dict):
        return f"a JSON {type(data).__name__}, where a results file is an object"
    context = data.get("context")
    if not isinstance(context, dict):
        return "no context, which says whose figures these are"
    missing = [f"context.{key}" for key in ("cpu", "compiler", "date", "commit", "caches")
               if not context.get(key)]
    if missing:
        return f"no {', '.join(missing)}"
    programs = (data.get("programs") or {}).get("programs") if isinstance(
        data.get("programs"), dict) else None
    if not isinstance(programs, dict):
        return "no programs.programs, the programs' runs every record makes"
    for name in ("corvel", "dunmark"):
        program = programs.get(name)
        if not isinstance(program, dict):
            return f"no runs of {name} in programs.programs"
        if not (isinstance(program.get("sorts"), list) and len(program["sorts"]) == 2):
            return f"programs.programs.{name}.sorts is not the names of its two sorts"
        if not (_numbers(program.get("first")) and _numbers(program.get("second"))
                and len(program["first"]) == len(program["second"])):
            return f"programs.programs.{name} holds no pair of times for each run"
    for run in ("short_run", "full_run"):
        if run not in data:
            continue
        found = data[run]
        if not isinstance(found, dict) or not isinstance(found.get("cases"), dict):
            return f"{run} holds no cases"
        try:
            sorts = json.loads((found.get("context") or {}).get("sorts", "[]"))
        except (TypeError, json.JSONDecodeError):
            sorts = None
        if not isinstance(sorts, list):
            return f"{run}.context.sorts is not sortbench's list of its sorts"
        for name, case in found["cases"].items():
            if not (isinstance(case, dict) and _numbers(case.get("ms"), 3)
                    and isinstance(case.get("counters", {}), dict)
                    and (case.get("runs") in (None, []) or _numbers(case["runs"]))):
                return f"{run}.cases.{name} is not a case's times: ms [median, fastest, slowest]"
    for key in ("clock_before", "clock_after"):
        if key in data and not _numbers(data[key], 3):
            return f"{key} is not a clock reading [median, lowest, highest]"
    machine = data.get("machine")
    if machine is not None and not (isinstance(machine, dict) and all(
            isinstance(case, dict) and all(_numbers(v, 3) for v in case.values())
            for case in machine.values())):
        return "machine holds a figure that is not [median, lowest, highest]"
    return None


def load_results(directory=RESULTS):
    """Every machine's file in `directory`, by name; BrokenFile on the first
    that is not whole."""
    return {path.stem: load(path) for path in sorted(directory.glob("*.json"))}


def docs_machine(files):
    """The name of the machine whose file the detailed docs show: the one of
    the latest complete full record, or None where there is none."""
    full = [(data["context"].get("date", ""), data["context"].get("finished", ""), name)
            for name, data in files.items()
            if data.get("complete") and data["context"].get("record", "full") == "full"]
    return max(full)[2] if full else None


# What every file holds, for the comparison across CPUs: (where, key).
REQUIRED = [("context", "cpu"), ("context", "compiler"), ("context", "date"),
            ("context", "commit"), ("context", "caches"), ("programs", "programs")]


def file_problems(name, data):
    """A line for each thing wrong with the file `name`.json itself: a field
    the docs need that it lacks, as an older record may, or a machine in it
    that is not the one its name says."""
    missing = [f"{where}.{key}" for where, key in REQUIRED if key not in data.get(where, {})]
    if missing:
        return [f"docs/results/{name}.json holds no {', '.join(missing)}, which the docs "
                f"need: record that machine again (`{MEASURE_SHORT}`)"]
    named = machine_name(data["context"])
    if named != name:
        return [f"docs/results/{name}.json holds the results of {named}: a file is named "
                f"after its machine, docs/results/{named}.json"]
    return []


def file_digest(path):
    """The digest of a file's bytes: a plot's, as its record drew it."""
    return hashlib.sha256(pathlib.Path(path).read_bytes()).hexdigest()[:16]


def counts_digest(counts):
    """A digest of each sort's counted work, whatever else is stored beside it."""
    kept = {name: {key: value for key, value in sort.items() if isinstance(value, int)}
            for name, sort in counts.items()}
    return hashlib.sha256(json.dumps(kept, sort_keys=True).encode()).hexdigest()[:16]


def staleness(data, baseline):
    """Why a file's figures are not of the work the baseline records, or None:
    no counts, a digest that is not its counts', another compiler than the
    baseline's, or the sorts whose counted work moved. Only the sorts the
    file counted are held to the baseline, so that a sort added since marks
    no machine."""
    counts = data.get("counts")
    if not counts:
        return "it holds no counted work of the build it timed"
    if data["context"].get("counts_digest") != counts_digest(counts):
        return "its counts digest is not that of the counts it holds"
    compiler = data["context"].get("compiler")
    baseline_compiler = baseline.get("build", "").split(", ")[0]
    if baseline_compiler and compiler != baseline_compiler:
        return f"it was built with {compiler}, the baseline with {baseline_compiler}"
    moved = counted_work.moved(counts, baseline)
    return f"it timed other work than the baseline's: {'; '.join(moved)}" if moved else None


def starting_data(kept, context, short):
    """What a record starts from, given what the machine's file holds: that
    file, to resume, where an unfinished record of the same kind, commit and
    compiler left it; otherwise nothing, so that every figure in the file
    comes from one commit. A short record refuses to replace a full one,
    whose other figures it would leave from another commit."""
    if kept and short and kept["context"].get("record", "full") == "full":
        sys.exit(f"figures: this machine's file holds a full record, at "
                 f"{kept['context']['commit']}: run the full one (`{MEASURE}`), which measures "
                 "all that the short one does, so that its figures stay of one commit")
    if kept and not kept.get("complete") and all(
            kept["context"].get(key) == context[key] for key in ("commit", "record", "compiler")):
        progress(f"resuming after the steps {', '.join(kept['seconds'])}")
        return kept
    return {"context": context, "seconds": {}, "complete": False}


def progress(line):
    print(f"figures: {line}", file=sys.stderr, flush=True)
