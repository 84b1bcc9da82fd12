"""How a figure is written, in every view: numbers, durations, ranges,
intervals and their kinds, code blocks and tables."""

from model.confidence import LEVEL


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


def with_range(sample, unit="ms", digits=0):
    """'7851 ms (7654–8130)': a Sample's median with its fastest and slowest."""
    return (f"{sample.median:.{digits}f} {unit} "
            f"({sample.low:.{digits}f}–{sample.high:.{digits}f})")


def code(lines):
    return "```\n" + "\n".join(lines) + "\n```"


def table(header, rows):
    return "\n".join(["| " + " | ".join(header) + " |",
                      "|---" + "|---:" * (len(header) - 1) + "|"]
                     + ["| " + " | ".join(row) + " |" for row in rows])


class Table(str):
    """A table as the docs show it, in Markdown with its legend and notes
    beneath, which also holds what it shows, so that the page writes the
    same cells as HTML without reading the Markdown back: `header`, `rows`
    (cells in Markdown: ** for bold, ` for code), `legend`, `notes` as
    (Machine or None, line), and `machines`, the Machine each row is of
    where the table has a row per machine. Being its Markdown, it goes
    wherever a figure's text goes."""

    def __new__(cls, header, rows, legend="", notes=(), machines=()):
        written = "\n\n".join([table(header, rows), *([legend] if legend else []),
                                *(line for _, line in notes)])
        found = super().__new__(cls, written)
        found.header, found.rows, found.legend = list(header), [list(row) for row in rows], legend
        found.notes, found.machines = list(notes), list(machines)
        return found


def interval(found):
    """'1.79 (1.77–1.81)' of an Interval, or '–' where nothing was measured;
    '0.99 (0.97–1.02, 90%)' where too few repetitions leave the rank
    interval short of 95%. Bold where the rank test says the ratio differs
    from 1, with as many decimals (up to four) as the printed interval then
    needs to exclude 1 as well: 1.004 (1.001–1.008) would read 1.00
    (1.00–1.01) to two."""
    if not found:
        return "–"
    excludes = found.excludes(1)
    digits = 2
    while excludes and digits < 4 and not (round(found.low, digits) > 1
                                           or round(found.high, digits) < 1):
        digits += 1
    level = "" if found.sure() or found.kind == "extremes" else f", {found.level:.0%}"
    written = (f"{found.value:.{digits}f} ({found.low:.{digits}f}–{found.high:.{digits}f}"
               f"{level})")
    return f"**{written}**" if excludes else written


def percent(found):
    """'58% (55% to 60%)' of an Interval of a share."""
    return f"{found.value:.0%} ({found.low:.0%} to {found.high:.0%})"


def kind(found):
    """What an Interval is, in words: '95% interval' or, from the extremes
    alone, 'fastest and slowest of 5 each: a 99% interval'."""
    level = f"{found.level:.0%}" if found.level < 0.995 else f"{found.level:.1%}"
    if found.kind == "rank" and found.sure():
        level = f"{LEVEL:.0%}"  # the narrowest interval that reaches it: a little more
    if found.kind == "extremes":
        n, m = found.counts
        each = f"of {n} each" if n == m else f"of {n} and of {m}"
        return f"from the fastest and slowest {each}, a {level} interval"
    return f"{level} interval"


def size(count):
    """'32 KiB', '1 MiB', '1.25 MiB': a count of bytes in binary units."""
    for unit, scale in (("GiB", 1 << 30), ("MiB", 1 << 20), ("KiB", 1 << 10)):
        if count >= scale:
            return f"{number(count / scale)} {unit}"
    return f"{count} B"


def cache(machine, level):
    """A cache's size per core, or '–' where the machine did not say."""
    found = machine.cache_bytes(level)
    return "–" if found is None else size(found)


def cycles(value, digits=1):
    """A count of cycles, or '–' where there is none."""
    return "–" if value is None else f"{value:.{digits}f}"


def case_name(case):
    """'CorvelData 100 000' of 'CorvelData/100000'."""
    shape, count = case.split("/")
    return f"{shape} {number(int(count))}"


def ratio_title(ratio):
    """A Ratio's title: 'corvel: list bubble sort / array bubble sort' or
    'ArrayBubble / ArrayBubbleBranchless, CorvelData 100 000'."""
    if ratio.program:
        return f"{ratio.program}: {ratio.over} / {ratio.under}"
    return f"{ratio.over} / {ratio.under}, {case_name(ratio.case)}"


def clock(figure):
    """'3.48 GHz', or '3.48 GHz (3.44–3.53)' where the readings differ; '–'."""
    if not figure:
        return "–"
    median = f"{figure.value:.2f} GHz"
    low, high = f"{figure.low:.2f}", f"{figure.high:.2f}"
    return median if low == high else f"{median} ({low}–{high})"


def listed(names):
    """'a, b and c'."""
    names = list(names)
    return ", ".join(names[:-1]) + (" and " if len(names) > 1 else "") + names[-1]
