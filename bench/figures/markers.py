"""The figure markers in the docs: finding them, rendering each anew from the
results files, and the docs' check.

In a Markdown file, a figure sits between `<!-- fig NAME ARGS -->` and
`<!-- /fig -->`, within a sentence or as a block of lines; NAME is a method
of vocabulary.Figures."""

import dataclasses
import pathlib
import re
import shutil
import tempfile

from results import MEASURE, RENDER, ROOT, file_digest, file_problems
from views import plots
from views.vocabulary import Figures, Unknown

COMMENT = re.compile(r"<!--(.*?)-->", re.S)
LOOKS_LIKE_A_MARKER = re.compile(r"(^|\W)/?fig($|\W)", re.I)
OPENING = re.compile(r" fig (\S+(?: \S+)*) ")
CLOSING = " /fig "


@dataclasses.dataclass
class Span:
    """A figure in a text: its call, its line, and where its value lies."""
    call: str
    line: int
    start: int
    end: int = -1


def figure_spans(text, where):
    """The figures in `text`, and a line for each marker that does not
    parse: one written otherwise, one opened inside another, one never
    closed, a closing one that closes nothing."""
    spans, problems, opened = [], [], None
    for comment in COMMENT.finditer(text):
        body = comment.group(1)
        if not LOOKS_LIKE_A_MARKER.search(body):
            continue
        line = text.count("\n", 0, comment.start()) + 1
        call = OPENING.fullmatch(body)
        if call and opened:
            problems.append(f"{where}:{line}: a figure opens inside {opened.call}, opened on "
                            f"line {opened.line}")
        elif call:
            opened = Span(call.group(1), line, comment.end())
        elif body == CLOSING and opened:
            opened.end = comment.start()
            spans.append(opened)
            opened = None
        elif body == CLOSING:
            problems.append(f"{where}:{line}: <!-- /fig --> closes no figure")
        else:
            problems.append(f"{where}:{line}: a figure marker that does not parse: "
                            f"<!--{body}--> (write <!-- fig NAME ARGS --> and <!-- /fig -->)")
    if opened:
        problems.append(f"{where}:{opened.line}: {opened.call} is never closed")
    return spans, problems


def headed_figures(paths, names, root=ROOT):
    """(doc, heading, call) of each figure in the docs at `paths` whose
    method is one of `names`, with the heading it sits under, so that a
    page showing it names it as the doc does."""
    found = []
    for path in paths:
        text = path.read_text()
        spans, _ = figure_spans(text, path.name)
        for span in spans:
            if span.call.split()[0] in names:
                found.append((str(path.relative_to(root)), heading_above(text, span.line),
                              span.call))
    return found


def heading_above(text, line):
    """The last Markdown heading before `line` of `text`, outside code blocks."""
    heading, fenced = "", False
    for found in text.splitlines()[:line - 1]:
        fenced ^= found.startswith("```")
        if not fenced and (match := re.match(r"#{1,6} (.+)", found)):
            heading = match.group(1).strip()
    return heading


def markdown_files(root=ROOT):
    """Every Markdown file of the project, outside build trees."""
    return sorted(path for path in root.rglob("*.md")
                  if path.relative_to(root).parts[0] not in ("build", ".git"))


def render_text(text, figures, where="text"):
    """`text` with every figure in it rendered anew; MarkerError where a
    marker does not parse or a figure fails, naming where."""
    spans, problems = figure_spans(text, where)
    if problems:
        raise MarkerError("\n".join(problems))
    for span in reversed(spans):
        try:
            value = figures.render(span.call)
        except Unknown:
            raise
        except Exception as error:  # noqa: BLE001  (a bug in a figure names it, not a traceback)
            raise MarkerError(f"{where}:{span.line}: {span.call} failed: "
                              f"{type(error).__name__}: {error}") from error
        text = text[:span.start] + value + text[span.end:]
    return text


class MarkerError(Exception):
    """Figure markers that do not parse, a line each."""


def stale(path, figures, root=ROOT):
    """A line for each problem with the figures of the doc at `path`."""
    text = path.read_text()
    where_file = path.relative_to(root) if path.is_relative_to(root) else path.name
    spans, problems = figure_spans(text, where_file)
    yield from problems
    for span in spans:
        where = f"{where_file}:{span.line}: {span.call}"
        try:
            if text[span.start:span.end] != figures.render(span.call):
                yield f"{where} is not what the results files render"
        except Unknown:
            yield f"{where} is no figure: Figures has no method of that name"
        except Exception as error:  # noqa: BLE001  (a bug in a figure fails the check by name)
            yield f"{where} failed: {type(error).__name__}: {error}"


# A time or a machine stated in a source where a reader meets it: a
# progress line, a message, a help text, a comment.
TYPED_FIGURE = re.compile(
    r"\babout (an?|one|two|three|four|five|ten|\d+(\.\d+)?) (hours?|minutes?|min|s|seconds?)\b"
    r"|\bon (the|an?) (Intel|AMD)\b", re.I)
TYPED_FIGURE_SOURCES = ("*.txt", "*.cmake", "*.py", "*.sh", "*.in", "*.cpp", "*.hpp",
                        "CMakePresets.json", ".ci/*")


def typed_figures(root=ROOT):
    """A line for each time or machine typed into a source, where only a results file may say it."""
    paths = {path for pattern in TYPED_FIGURE_SOURCES for path in root.rglob(pattern)
             if path.is_file() and path.relative_to(root).parts[0] not in ("build", ".git")}
    for path in sorted(paths):
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            if TYPED_FIGURE.search(line):
                yield (f"{path.relative_to(root)}:{number}: a time or machine typed by hand: "
                       f"{line.strip()} (say it without a number, or render it from a results "
                       "file)")


def plot_problems(fleet, root=ROOT):
    """A line for each of the docs' plots that is not what was drawn: the
    docs' machine's sortbench plots, held to the digests its record took
    when it drew them, and the plots across CPUs, drawn again here."""
    problems = []
    docs_name = fleet.docs_name()
    drawn = fleet[docs_name].plots if docs_name else {}
    if docs_name and not drawn:
        problems.append(f"{docs_name}.json, the docs' machine, holds no digest of the sortbench "
                        f"plots its record drew: measure again with `{MEASURE}`")
    for path, digest in drawn.items():
        if not (root / path).exists() or file_digest(root / path) != digest:
            problems.append(f"{path} is not the plot that {docs_name}'s record drew")
    if not shutil.which("gnuplot"):
        return problems + ["gnuplot is not installed (apt-get install gnuplot-nox): the plots "
                           "across CPUs cannot be drawn again to check them"]
    with tempfile.TemporaryDirectory() as scratch:
        for name in plots.draw(fleet, pathlib.Path(scratch)):
            target = root / "docs" / name
            if not target.exists() or target.read_bytes() != (
                    pathlib.Path(scratch) / name).read_bytes():
                problems.append(f"docs/{name} is not what the results files draw")
    return problems


def check(fleet, docs, root=ROOT, with_plots=True):
    """Lines that say what is wrong with the results files, the docs'
    figures and plots; none when all is well."""
    problems = [line for name, machine in fleet.machines.items()
                for line in file_problems(name, machine)]
    if problems:
        return problems
    name = fleet.docs_name()
    if name is None:
        problems.append(f"no complete full record in docs/results/ for the docs to show: "
                        f"measure one with `{MEASURE}`")
    elif cause := fleet[name].stale(fleet.baseline, fleet.digest):
        problems.append(f"{name}.json, the docs' machine: {cause}. Measure the figures again "
                        f"with `{MEASURE}`")
    figures = Figures(fleet[name] if name else None, fleet.baseline, fleet)
    edited = [line for path in docs for line in stale(path, figures, root)]
    if with_plots:
        edited += plot_problems(fleet, root)
    if edited:
        problems += edited + [f"the docs' figures are written from docs/results/ by "
                              f"`{RENDER}`, not by hand: a record renders them itself, and "
                              "its results file goes in with the docs it rendered"]
    return problems + list(typed_figures(root))
