"""The rule by which a sort's counted work has moved, one rule for the
work-counts check, the record and the docs' check: a count that Callgrind
repeats exactly for the same binary, allowed TOLERANCE so that a change
elsewhere may move the program's stack or heap by a line or two."""

TOLERANCE = 0.01
# The counts held to the baseline, and how a line names each.
CHECKED = {"instructions": "instructions",
           "mispredicted": "mispredicted branches",
           "d1_misses": "D1 misses"}


def moved(counts, baseline):
    """A phrase for each count of a sort that both hold and that differs from
    the baseline's by more than TOLERANCE, either way."""
    return [f"{name} {label} {sort[key]:,} against the baseline's {before[key]:,}"
            for name, sort in counts.items() if (before := baseline["sorts"].get(name))
            for key, label in CHECKED.items()
            if abs(sort[key] / before[key] - 1) > TOLERANCE]
