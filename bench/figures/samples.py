"""The repetitions a results file holds of each measurement: every
sortbench case's times, from either record, and each program's times over
its runs, as Samples."""

from confidence import Sample

# The repetitions of each sortbench case that a file recorded before each
# one was kept holds only the median, fastest and slowest of: the full
# run's five, the short record's three, as sortbench then ran them.
OLDER_REPETITIONS = {"full_run": 5, "short_run": 3}


def cases_of(data):
    """Every sortbench case a machine's file holds, from either record."""
    return {**data.get("short_run", {}).get("cases", {}),
            **data.get("full_run", {}).get("cases", {})}


def case_sample(data, case):
    """The Sample of a sortbench case's times in ms ('Sort/Shape/size'), or
    None where the file holds no such case."""
    for run in ("full_run", "short_run"):
        found = data.get(run, {}).get("cases", {}).get(case)
        if found:
            if found.get("runs"):
                return Sample.of(found["runs"])
            return Sample(*found["ms"], OLDER_REPETITIONS[run])
    return None


def repetitions(data):
    """How many repetitions of each sortbench case the file holds: {count, ...}."""
    return {sample.count for case in cases_of(data) if (sample := case_sample(data, case))}


def kept_extremes_only(data):
    """Whether the file's sortbench cases keep only median, fastest and slowest."""
    return any(not case.get("runs") for case in cases_of(data).values())


def program_sample(data, program, side):
    """The Sample of a program's times of one sort over its runs, `first` or `second`."""
    found = data["programs"]["programs"].get(program, {}).get(side)
    return Sample.of(found) if found else None
