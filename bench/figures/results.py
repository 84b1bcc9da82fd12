"""The results files, one per machine in docs/results/, named after its CPU:
where they are, loading them all into the model, what a file says against
its name, where a record starts (afresh or resuming), and the digests of
the counted work a file's times were measured with and of a plot."""

import hashlib
import json
import pathlib
import sys

from model.fleet import Fleet
from model.machine import load

ROOT = pathlib.Path(__file__).resolve().parents[2]
RESULTS = ROOT / "docs" / "results"
# The report page, under the project (or a test's) root, in the Release build tree.
PAGE = pathlib.Path("build") / "release" / "report.html"
BASELINE = ROOT / "bench" / "work_counts" / "baseline.json"
# The commands that write the files and render the docs, as messages name them.
MEASURE = "cmake --build --preset release --target record_figures"
MEASURE_SHORT = "cmake --build --preset release --target record_machine"
RENDER = "cmake --build --preset release --target render_figures"


def load_results(directory=RESULTS, baseline=None):
    """The Fleet of every machine's file in `directory`, by name; BrokenFile
    on the first that is not whole."""
    return Fleet({path.stem: load(path) for path in sorted(directory.glob("*.json"))},
                 baseline, counts_digest)


def file_problems(name, machine):
    """A line for each thing wrong with the file `name`.json itself: a
    machine in it that is not the one its name says."""
    if machine.machine_name != name:
        return [f"docs/results/{name}.json holds the results of {machine.machine_name}: a file "
                f"is named after its machine, docs/results/{machine.machine_name}.json"]
    return []


def file_digest(path):
    """The digest of a file's bytes: a plot's, as its record drew it."""
    return hashlib.sha256(pathlib.Path(path).read_bytes()).hexdigest()[:16]


def counts_digest(counts):
    """A digest of each sort's counted work, whatever else is stored beside it."""
    kept = {name: {key: value for key, value in sort.items() if isinstance(value, int)}
            for name, sort in counts.items()}
    return hashlib.sha256(json.dumps(kept, sort_keys=True).encode()).hexdigest()[:16]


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
