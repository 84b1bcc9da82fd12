"""The figure markers in the docs: finding them, rendering each anew from the
results files, and the docs' check.

In a Markdown file, a figure sits between `<!-- fig NAME ARGS -->` and
`<!-- /fig -->`, within a sentence or as a block of lines; NAME is a method
of vocabulary.Figures."""

import dataclasses
import re

from results import DOCS_MACHINE, MEASURE, RENDER, ROOT, staleness
from vocabulary import Figures, Unknown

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


def markdown_files(root=ROOT):
    """Every Markdown file of the project, outside build trees."""
    return sorted(path for path in root.rglob("*.md")
                  if path.relative_to(root).parts[0] not in ("build", ".git"))


def render_text(text, figures, where="text"):
    """`text` with every figure in it rendered anew; MarkerError where a marker does not parse."""
    spans, problems = figure_spans(text, where)
    if problems:
        raise MarkerError("\n".join(problems))
    for span in reversed(spans):
        text = text[:span.start] + figures.render(span.call) + text[span.end:]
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


def check(files, baseline, docs, root=ROOT, docs_machine=DOCS_MACHINE):
    """Lines that say what is wrong with the docs' figures; none when all is well."""
    problems = []
    if docs_machine not in files:
        problems.append(f"no results file for the docs' machine, {docs_machine}")
    else:
        cause = staleness(files[docs_machine], baseline)
        if cause:
            problems.append(f"{docs_machine}.json, the docs' machine: {cause}. Measure the "
                            f"figures again with `{MEASURE}`")
    figures = Figures(files.get(docs_machine, {}), baseline, files)
    edited = [line for path in docs for line in stale(path, figures, root)]
    if edited:
        problems += edited + [f"the docs' figures are written from docs/results/ by "
                              f"`{RENDER}`, not by hand"]
    return problems + list(typed_figures(root))
