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


def load_results(directory=RESULTS):
    return {path.stem: json.loads(path.read_text())
            for path in sorted(directory.glob("*.json"))}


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
