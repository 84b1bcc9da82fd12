"""The report: one HTML file that a browser opens from file:// with nothing
else, no server and no request outside the file. It shows every CPU's
tables across CPUs whole, then a section per CPU with its answer in words
and its rows of those tables, the plots across CPUs, two machines of the
reader's choice side by side (every ordered pair is in the page; the
choice is kept in the address, #compare=A,B, so that a link reopens it),
and the docs' machine's detailed tables, those the docs' markers name.

The plots are gnuplot's SVG terminal with its mouse support (plots.py):
gnuplot is the one plotting tool the project already has, and its plugin
comes inside each SVG. Debian's python3-plotly is a dfsg build, whose
script bundle, inline for a page that works offline, would not fit the
3 MB the page is held under. The SVGs are inline as gnuplot writes them:
its plugin attaches to each <svg> and looks up a line, a key entry or the
tip's box within that one, so the ids that repeat from plot to plot do not
reach across (the point shapes' ids, which do, are the same shapes in
every plot). The page's policy forbids every request: gnuplot's plugin
would fetch an image for a tip that begins with "image:", as a CPU's name
might.

Every string the page takes from a results file is escaped (`inline`);
a cell's Markdown is read only as far as **bold** and `code`, after
escaping. The style and script are the page's own, inline: tables sort
by a click on a header, the pair shown follows the two choices, dark or
light follows the system's preference, and print shows every section
without the controls.
"""

import html
import pathlib
import re

from views import compare, plots, tables, words
from views.vocabulary import Figures

# The docs' figures of their machine that the page shows too: its tables.
DETAILED = ("run_table", "branch_table", "candidates_table", "programs_data_table")
# The tables across CPUs, each with its caption.
ACROSS = (("machines_table", "Each CPU's answers"),
          ("machine_figures_table", "Each machine in cycles of its clock"),
          ("steps_table", "Each sort's steps in cycles, against its bound"),
          ("passes_table", "Each bubble sort's cycles per comparison, a tenth of its passes "
                           "at a time"),
          ("machines_ratios_table", "The ratios, with their intervals"))
PLOT_CAPTIONS = {"cycles": "Cycles per comparison against size",
                 "latency": "Cycles per load against the buffer's size",
                 "passes": "Cycles per comparison in each tenth of the passes"}

# gnuplot's switch for the grid, an image inline as data: that the page's
# policy would block; the plots draw their grid already.
GRID_SWITCH = re.compile(r"<image [^>]*onclick='gnuplot_svg\.toggleGrid\(\);'/>\n?")
# A point's tip, which the page marks so that a pointer over it says so.
TIP = '<g onmousemove="gnuplot_svg.showHypertext('
BOLD = re.compile(r"\*\*(.+?)\*\*")
CODE = re.compile(r"`([^`]+)`")
NOT_THE_PAGE = ("<?xml", "<!DOCTYPE")


def inline(text):
    """`text`, from a file or a view, as HTML: escaped, with its **bold**
    and `code` as markup; no other Markdown is read."""
    parts = CODE.split(str(text))
    return "".join(f"<code>{html.escape(part)}</code>" if odd else
                   BOLD.sub(r"<strong>\1</strong>", html.escape(part))
                   for odd, part in ((i % 2, part) for i, part in enumerate(parts)))


def attribute(text):
    return html.escape(str(text), quote=True)


def table_html(header, rows, name=""):
    """A sortable table of `rows` under `header`, cells written `inline`."""
    head = "".join(f'<th scope="col" tabindex="0">{inline(cell)}</th>' for cell in header)
    body = "\n".join("<tr>" + "".join(f"<td>{inline(cell)}</td>" for cell in row) + "</tr>"
                     for row in rows)
    named = f' data-table="{attribute(name)}"' if name else ""
    return (f'<div class="scroll"><table class="sortable"{named}>\n<thead><tr>{head}</tr>'
            f"</thead>\n<tbody>\n{body}\n</tbody></table></div>")


def paragraphs(lines, cls=""):
    found = f' class="{cls}"' if cls else ""
    return "\n".join(f"<p{found}>{inline(line)}</p>" for line in lines if line)


def across_section(found):
    """The tables across CPUs, whole, each with its legend and notes."""
    parts = ['<section id="across"><h2>Every CPU</h2>']
    for name, caption in ACROSS:
        shown = found[name]
        parts += [f'<h3>{inline(caption)}</h3>', table_html(shown.header, shown.rows, name),
                  paragraphs([shown.legend, *(line for _, line in shown.notes)], "note")]
    return "\n".join(parts + ["</section>"])


def cpu_section(fleet, name, machine, found):
    """A CPU's answer in words, and its rows of each table across CPUs."""
    docs = fleet.docs_machine()
    badge = " <small>(the docs' machine)</small>" if machine is docs else ""
    parts = [f'<section class="cpu" id="cpu-{attribute(name)}" data-machine="{attribute(name)}">',
             f"<h2>{html.escape(machine.label)}{badge}</h2>",
             f'<p class="paragraph">{inline(words.paragraph(fleet, machine, docs))}</p>']
    for table_name, caption in ACROSS:
        shown = found[table_name]
        rows = [row for row, owner in zip(shown.rows, shown.machines) if owner is machine]
        if rows:
            parts += [f"<h3>{inline(caption)}</h3>", table_html(shown.header, rows, table_name),
                      paragraphs([line for owner, line in shown.notes if owner is machine],
                                 "note")]
    return "\n".join(parts + ["</section>"])


def plot_svg(fleet, name):
    """The interactive plot `name` as an element of the page."""
    svg = plots.interactive(fleet, name)
    svg = GRID_SWITCH.sub("", svg[svg.index("<svg"):] if svg.startswith(NOT_THE_PAGE) else svg)
    svg = svg.replace(TIP, f'<g class="tip" {TIP[3:]}')
    svg = svg.replace("<title>Gnuplot</title>", f"<title>{inline(PLOT_CAPTIONS[name])}</title>",
                      1)
    left_out = tables.left_out(fleet, name)
    return (f'<figure class="plot" id="plot-{name}"><figcaption>{inline(PLOT_CAPTIONS[name])}.'
            f"{' ' + inline(left_out) if left_out else ''}</figcaption>\n"
            f'<div class="panel">{svg}</div></figure>')


def plots_section(fleet):
    return "\n".join(['<section id="plots"><h2>Plots across CPUs</h2>',
                      '<p class="hint">Hover a point for its figure and range; click a line\'s '
                      "entry in the key to hide or show it; Shift and the wheel zoom a plot, a "
                      "drag moves it, a right click puts it back.</p>",
                      *(plot_svg(fleet, name) for name in plots.PLOTS), "</section>"])


def pair_html(fleet, a_name, b_name, hidden):
    a, b = fleet[a_name], fleet[b_name]
    found = compare.pair(a, b, fleet.baseline, fleet.digest, (f"{a_name}.json", f"{b_name}.json"))
    return "\n".join([f'<div class="pair" data-pair="{attribute(a_name)},{attribute(b_name)}"'
                      f'{" hidden" if hidden else ""}>', paragraphs(found.sides, "sides"),
                      table_html(found.header, found.rows, "comparison"),
                      paragraphs([found.legend, *found.notes], "note"),
                      paragraphs(found.paragraphs, "paragraph"), "</div>"])


def compare_section(fleet):
    """Two selects and every ordered pair of machines, the first pair shown."""
    names = [name for name, _ in sorted(fleet.machines.items(), key=lambda item: item[1].order)]
    if len(names) < 2:
        return ""
    docs = fleet.docs_name() or names[0]
    first = (docs, next(name for name in names if name != docs))
    options = {side: "".join(f'<option value="{attribute(name)}"'
                             f'{" selected" if name == chosen else ""}>'
                             f"{html.escape(fleet[name].label)} ({html.escape(name)})</option>"
                             for name in names)
               for side, chosen in zip("AB", first)}
    pairs = [pair_html(fleet, a, b, (a, b) != first) for a in names for b in names if a != b]
    return "\n".join(['<section id="compare"><h2>Two machines side by side</h2>',
                      '<p class="controls">'
                      f'<label>A: <select id="compare-a">{options["A"]}</select></label> '
                      f'<label>B: <select id="compare-b">{options["B"]}</select></label></p>',
                      '<p class="same" hidden>A and B are the same file: choose another.</p>',
                      *pairs, "</section>"])


def detailed_section(fleet, details):
    """The docs' machine's tables that `details` ((doc, heading, call), from
    the docs' markers) name; a figure these files cannot give says so."""
    machine = fleet.docs_machine()
    if machine is None:
        return ""
    figures = Figures(machine, fleet.baseline, fleet)
    parts = ['<section id="docs-machine"><h2>The docs\' machine in detail</h2>',
             f"<p>{inline(figures.machine_and_build())}.</p>"]
    for doc, heading, call in details:
        parts.append(f"<h3>{inline(heading)} <small>({inline(doc)})</small></h3>")
        try:
            shown = figures.value(call)
        except Exception as error:  # noqa: BLE001  (the rest of the page is still worth writing)
            parts.append(f'<p class="note">Not in these files: {inline(error)}</p>')
            continue
        parts.append(table_html(shown.header, shown.rows, call.split()[0]))
    return "\n".join(parts + ["</section>"])


def page(fleet, details=()):
    """The whole page of `fleet`, as text. Needs gnuplot."""
    found = {name: getattr(tables, name)(fleet) for name, _ in ACROSS}
    machines = sorted(fleet.machines.items(), key=lambda item: item[1].order)
    sections = [("across", "Every CPU"), ("plots", "Plots"), *(
        [("compare", "Two machines")] if len(fleet) > 1 else []), *(
        [("docs-machine", "The docs' machine")] if fleet.docs_machine() else []), *(
        (f"cpu-{name}", machine.label) for name, machine in machines)]
    links = "".join(f'<li><a href="#{attribute(anchor)}">{html.escape(title)}</a></li>'
                    for anchor, title in sections)
    count = f"{len(fleet)} results file{'s' if len(fleet) != 1 else ''}"
    return "\n".join([
        "<!DOCTYPE html>", '<html lang="en"><head><meta charset="utf-8">',
        '<meta name="viewport" content="width=device-width, initial-scale=1">',
        # Nothing from outside the file, ever: a request would fail offline anyway.
        '<meta http-equiv="Content-Security-Policy" content="default-src \'none\'; '
        "script-src 'unsafe-inline'; style-src 'unsafe-inline'\">",
        '<meta name="color-scheme" content="light dark">',
        "<title>corvel and dunmark across CPUs</title>", f"<style>{STYLE}</style></head>",
        "<body><header><h1>corvel and dunmark across CPUs</h1>",
        f"<p>From {count}, one per CPU: {inline(tables.machines_list(fleet))}.</p>",
        f"<nav><ul>{links}</ul></nav></header><main>",
        across_section(found), plots_section(fleet), compare_section(fleet),
        *(cpu_section(fleet, name, machine, found) for name, machine in machines),
        detailed_section(fleet, details), "</main>",
        "<footer><p>Written from the results files by bench/figures/figures.py render, and by "
        "each record.</p></footer>", f"<script>{SCRIPT}</script>",
        "</body></html>", ""])


def write(fleet, target, details=()):
    """Writes the page of `fleet` to `target`, making its folder."""
    target = pathlib.Path(target)
    target.parent.mkdir(parents=True, exist_ok=True)
    target.write_text(page(fleet, details), encoding="utf-8")
    return target


STYLE = """
:root { color-scheme: light dark; --bg: #fff; --fg: #1b1b1b; --muted: #555; --line: #d4d4d4;
  --head: #f1f3f5; --accent: #0b5cad; }
@media (prefers-color-scheme: dark) {
  :root { --bg: #15171b; --fg: #e4e4e4; --muted: #a5a5a5; --line: #3a3e46; --head: #23262d;
    --accent: #8ab8f0; } }
body { margin: 0 auto; max-width: 78rem; padding: 0 1rem 2rem; background: var(--bg);
  color: var(--fg); font: 15px/1.5 system-ui, sans-serif; }
a { color: var(--accent); }
nav ul { display: flex; flex-wrap: wrap; gap: .3rem 1.2rem; padding: 0; list-style: none; }
h2 { margin-top: 2.5rem; border-bottom: 1px solid var(--line); }
h3 { margin-bottom: .3rem; }
small, .note, .hint, .sides { color: var(--muted); }
.note { font-size: .9em; }
code { font-size: .92em; }
.scroll { overflow-x: auto; }
table { border-collapse: collapse; margin: .4rem 0; }
th, td { border: 1px solid var(--line); padding: .25rem .5rem; text-align: right;
  vertical-align: top; }
th:first-child, td:first-child { text-align: left; }
th { background: var(--head); cursor: pointer; user-select: none; }
th[aria-sort="ascending"]::after { content: " \\25B2"; }
th[aria-sort="descending"]::after { content: " \\25BC"; }
/* gnuplot writes its text black: each plot keeps a light panel of its own. */
.panel { background: #fff; color: #000; border-radius: 6px; padding: .4rem; }
.panel svg { display: block; width: 100%; height: auto; }
.panel .tip { cursor: crosshair; }
figure { margin: 1rem 0; }
select { font: inherit; max-width: 100%; }
@media print {
  nav, .controls, .hint, select, button { display: none !important; }
  body { max-width: none; background: #fff; color: #000; }
  th[aria-sort]::after { content: none; }
  figure, .panel, tr { break-inside: avoid; }
  h2, h3 { break-after: avoid; }
  .scroll { overflow: visible; }
}
"""

SCRIPT = """
(function () {
  "use strict";
  var NUMBER = /^[-\\u2212]?\\d+(?:[ \\u00a0]\\d{3})*(?:\\.\\d+)?/;
  function key(cell) {
    var text = cell.textContent.trim();
    var found = NUMBER.exec(text);
    if (found) {
      return {number: parseFloat(found[0].replace(/[ \\u00a0]/g, "").replace("\\u2212", "-"))};
    }
    return /^(\\u2013|$)/.test(text) ? {missing: true} : {text: text};
  }
  var collator = new Intl.Collator(undefined, {numeric: true});
  function order(a, b) {
    if (a.missing || b.missing) { return 0; }
    if ("number" in a && "number" in b) { return a.number - b.number; }
    if ("number" in a) { return -1; }
    if ("number" in b) { return 1; }
    return collator.compare(a.text, b.text);
  }
  // A click sorts by the column, again the other way; rows that tie keep
  // their order, and cells with nothing measured go last either way.
  function sortBy(th) {
    var table = th.closest("table");
    var column = Array.prototype.indexOf.call(th.parentNode.children, th);
    var up = th.getAttribute("aria-sort") !== "ascending";
    table.querySelectorAll("th").forEach(function (other) { other.removeAttribute("aria-sort"); });
    th.setAttribute("aria-sort", up ? "ascending" : "descending");
    var body = table.tBodies[0];
    var rows = Array.prototype.map.call(body.rows, function (row) {
      return {row: row, key: key(row.cells[column] || row)};
    });
    rows.sort(function (a, b) {
      if (a.key.missing !== b.key.missing) { return a.key.missing ? 1 : -1; }
      return up ? order(a.key, b.key) : order(b.key, a.key);
    });
    rows.forEach(function (item) { body.appendChild(item.row); });
  }
  document.querySelectorAll("table.sortable th").forEach(function (th) {
    th.addEventListener("click", function () { sortBy(th); });
    th.addEventListener("keydown", function (event) {
      if (event.key === "Enter" || event.key === " ") { event.preventDefault(); sortBy(th); }
    });
  });

  var a = document.getElementById("compare-a"), b = document.getElementById("compare-b");
  function show() {
    var chosen = a.value + "," + b.value;
    document.querySelectorAll("#compare .pair").forEach(function (pair) {
      pair.hidden = pair.getAttribute("data-pair") !== chosen;
    });
    document.querySelector("#compare .same").hidden = a.value !== b.value;
  }
  function fromAddress(opening) {
    var address = location.hash;
    try { address = decodeURIComponent(address); } catch (malformed) { /* taken as it is */ }
    var found = /^#compare=([^,]+),(.+)$/.exec(address);
    var names = Array.prototype.map.call(a.options, function (option) { return option.value; });
    if (found && names.indexOf(found[1]) >= 0 && names.indexOf(found[2]) >= 0) {
      a.value = found[1];
      b.value = found[2];
      // A link to a pair opens on it: no element bears the fragment's name.
      if (opening === true) { document.getElementById("compare").scrollIntoView(); }
    }
    show();
  }
  if (a && b) {
    [a, b].forEach(function (select) {
      select.addEventListener("change", function () {
        location.hash = "compare=" + a.value + "," + b.value;
        show();
      });
    });
    window.addEventListener("hashchange", fromAddress);
    fromAddress(true);
  }

  // gnuplot's plugin pans and zooms every plot at once on the arrow keys,
  // + and - pressed anywhere on the page, and zooms a plot on the wheel:
  // those stay the page's, for scrolling; Shift and the wheel zoom a plot.
  window.addEventListener("keydown", function (event) {
    if (event.target === document.body) { event.stopPropagation(); }
  }, true);
  document.querySelectorAll(".plot").forEach(function (plot) {
    plot.addEventListener("wheel", function (event) {
      if (!event.shiftKey) { event.stopPropagation(); }
    }, true);
  });
}());
"""
