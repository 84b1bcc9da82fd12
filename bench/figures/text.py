"""How the docs' figures are written: numbers, durations, ranges,
intervals, code blocks and tables."""

import re
import statistics


def duration(seconds):
    """'74 s', '4 min 22 s' or '62 min'."""
    minutes, rest = divmod(round(seconds), 60)
    if minutes >= 20 or (minutes and not rest):
        return f"{round(seconds / 60)} min"
    return f"{minutes} min {rest} s" if minutes else f"{rest} s"


def number(value, digits=None):
    """Three significant figures without an exponent, whole numbers from 100
    and groups of three digits from 10 000, or `digits` decimals."""
    if digits is not None:
        return f"{value:.{int(digits)}f}"
    if abs(value) >= 10000:
        return f"{value:,.0f}".replace(",", " ")
    return f"{value:.0f}" if abs(value) >= 100 else f"{value:.3g}"


def with_range(values, unit="ms", digits=0):
    """'7851 ms (7654–8130)': the median and the range."""
    return (f"{statistics.median(values):.{digits}f} {unit} "
            f"({min(values):.{digits}f}–{max(values):.{digits}f})")


def code(lines):
    return "```\n" + "\n".join(lines) + "\n```"


def table(header, rows):
    return "\n".join(["| " + " | ".join(header) + " |",
                      "|---" + "|---:" * (len(header) - 1) + "|"]
                     + ["| " + " | ".join(row) + " |" for row in rows])


def interval(ratio):
    """'1.79 (1.77–1.81)', or '–' where nothing was measured."""
    if not ratio:
        return "–"
    if isinstance(ratio, dict):
        ratio = ratio["ratio"], ratio["low"], ratio["high"]
    return f"{ratio[0]:.2f} ({ratio[1]:.2f}–{ratio[2]:.2f})"


def cache(context, level):
    """'1 MiB': a cache's size per instance, from lscpu's '2 MiB (2 instances)'."""
    size, unit, instances = re.match(r"([\d.]+) (\w+)(?: \((\d+) instances?\))?",
                                     context["caches"][level]).groups()
    return f"{number(float(size) / int(instances or 1))} {unit}"
