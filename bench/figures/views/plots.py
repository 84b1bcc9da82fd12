"""The plots across CPUs, drawn by gnuplot: each sort's cycles per
comparison against size, and each CPU's latency curve. Each is drawn as
the docs show it, a still SVG, or for the page: the same plot with gnuplot's
mouse support, where a click on a key entry hides or shows its line and
hovering a point shows its figure (hypertext labels, which gnuplot draws
as a plot of their own and which are folded here into their line's, so
that they hide with it)."""

import pathlib
import re
import tempfile

from common import gnuplot
from model import cycles, passes

# The files the plots across CPUs are drawn into, in docs/.
PLOTS = {"cycles": "machines_cycles.svg", "latency": "machines_latency.svg",
         "passes": "machines_passes.svg"}
# The plots of the full run that the detailed docs show, in docs/.
SORTBENCH_PLOTS = ("sortbench.svg", "sortbench_work.svg")


def _terminal(size, interactive):
    return f"set terminal svg size {size} dynamic" + (" mouse standalone" if interactive else "")


def _title(text):
    """A key entry's title as it stands, whatever a CPU's name holds: in
    single quotes, which gnuplot doubles inside, and not read as enhanced
    text, where '&', '^' or '_' would be markup."""
    return "title '" + text.replace("'", "''") + "' noenhanced"


def _points(dat, rows, colour, title, interactive):
    """A line through `rows` ((x, y, tip), ...) written to `dat`, and where
    `interactive` the tips on its points."""
    dat.write_text("".join(f"{x} {y} \"{tip.translate(TIP_QUOTES)}\"\n" for x, y, tip in rows))
    clauses = [f"'{dat}' using 1:2 with linespoints pt 7 lc rgb '{colour}' {_title(title)}"]
    if interactive:
        clauses.append(f"'{dat}' using 1:2:3 with labels hypertext point pt 7 "
                       f"lc rgb '{colour}' notitle")
    return clauses


# A tip stands in double quotes in gnuplot's data and in single quotes in
# the JavaScript call its SVG makes of it: a CPU's name keeps its quotes as
# typographic ones, which neither reads as the string's end.
TIP_QUOTES = str.maketrans({'"': "\u201d", "'": "\u2019"})


def fold_tips(svg):
    """The tips of each line, a group of their own, moved into the line's, so
    that a click on the line's key entry hides them with it. A multiplot
    names a panel's groups with its letter: gnuplot_plot_2b."""
    return re.sub(r'\t</g>\n\t<g id="gnuplot_plot_(\d+[a-z]*)" ><title>gnuplot_plot_\1</title>\n',
                  "", svg)


def cycles_script(fleet, target, interactive=False, scratch=None):
    """Cycles per comparison against size, a panel per sort compared across
    CPUs at random sizes, a line per machine, and each machine's load
    latencies from its L1d and L2, the levels the sizes shown lie in, dashed
    in its colour."""
    machines = fleet.ordered()
    sorts = [sort for sort in fleet.compared() if sort.across_cpus["random"]]
    panels = max(1, (len(sorts) + 1) // 2)
    title = ("Cycles per comparison against size, random input and the program's data; "
             "dashed: each CPU's load latency from its L1d and L2")
    lines = [_terminal(f"1200,{450 * panels}", interactive), f"set output '{target}'",
             f'set multiplot layout {panels},2 title "{title}"',
             "set logscale xy", "set format x '10^{%L}'", "set grid", "set xlabel 'elements'",
             "set ylabel 'cycles per comparison'", "set key below"]
    for sort in sorts:
        plots = []
        for i, machine in enumerate(machines):
            cases = {name.split("/", 1)[1] for name in machine.cases
                     if name.startswith(f"{sort.name}/Random/")} | {sort.data_case}
            rows = sorted((int(case.split("/")[1]), step.value, tip(machine, sort, case, step))
                          for case in cases if (step := cycles.step_figure(machine, sort, case)))
            if not rows:
                continue
            colour = gnuplot.colour(i)
            plots += _points(pathlib.Path(scratch) / f"{sort.name}-{machine.name}.dat", rows,
                             colour, machine.label, interactive)
            plots += [f"{cycles_per_load} with lines dt 2 lc rgb '{colour}' "
                      + _title(f"{machine.label}: a load from its {level}")
                      for level in cycles.LEVELS[:2]
                      if (cycles_per_load := cycles.latency(machine, level))]
        escaped = sort.name.replace("_", "\\\\_")
        lines += [f'set title "{escaped}"',
                  "plot " + ", ".join(plots) if plots else "set multiplot next"]
    if not sorts:
        lines.append("set multiplot next")
    return lines + ["unset multiplot"]


def tip(machine, sort, case, step):
    """What hovering a point of the cycles plot shows."""
    shape, count = case.split("/")
    return (f"{machine.label}, {sort.name} on {shape} {count}: {step.value:.1f} cycles "
            f"({step.low:.1f} to {step.high:.1f}, {step.kind})")


def latency_script(fleet, target, interactive=False, scratch=None):
    """Each machine's latency curve: cycles per load against the buffer's
    bytes, a line per machine with a credible clock, and the caches its
    kernel reports as dashed lines in its colour."""
    shown = [machine for machine in fleet.ordered()
             if not cycles.why_left_out(machine, of_curves=True)]
    title = "Cycles per load against the buffer's size; dashed: the caches the kernel reports"
    lines = [_terminal("1000,560", interactive), f"set output '{target}'",
             f'set title "{title}"', "set logscale xy 2", "set grid", "set key below",
             "set xlabel \"buffer (bytes)\"", "set ylabel 'cycles per load'",
             "set format x \"%.0b %BB\""]
    reported = [found for machine in shown for level in cycles.LEVELS
                if (found := machine.cache_bytes(level))]
    chased = [bytes_ for machine in shown for bytes_, _ in cycles.curve(machine)]
    if chased:
        lines.append(f"set xrange [{min(chased + reported) / 2}:{max(chased + reported) * 2}]")
    plots = []
    for i, machine in enumerate(shown):
        colour = gnuplot.colour(i)
        ghz = cycles.clock(machine)
        rows = [(f"{bytes_:.0f}", ns * ghz,
                 f"{machine.label}, {bytes_:.0f} bytes: {ns * ghz:.1f} cycles a load")
                for bytes_, ns in cycles.curve(machine)]
        plots += _points(pathlib.Path(scratch) / f"{machine.name}.dat", rows, colour,
                         machine.label, interactive)
        for level in cycles.LEVELS:
            if found := machine.cache_bytes(level):
                lines.append(f"set arrow from {found}, graph 0 to {found}, graph 1 nohead "
                             f"dt 2 lc rgb '{colour}'")
                lines.append(f"set label '{level}' at {found}, graph 0.97 offset 0.5,0 "
                             f"tc rgb '{colour}'")
    return lines + ["plot " + ", ".join(plots) if plots else "plot [1:2] 1 notitle"]


def passes_script(fleet, target, interactive=False, scratch=None):
    """Cycles per comparison in each tenth of the passes, a panel per bubble
    sort with its twin beside it on the same scale, a line per machine at
    the largest size profiled and dashed at smaller ones."""
    shown = [machine for machine in fleet.ordered() if machine.profiles
             and not cycles.why_left_out(machine)]
    pairs = passes.pairs(fleet)
    title = ("Cycles per comparison in each tenth of the passes, at the program's size and "
             "dashed at a smaller one; each sort beside its branch-free twin, on one scale")
    lines = [_terminal(f"1200,{450 * max(1, len(pairs))}", interactive), f"set output '{target}'",
             f'set multiplot layout {max(1, len(pairs))},2 title "{title}"', "set logscale y",
             "set grid", "set xlabel 'tenth of the passes'", "set ylabel 'cycles per comparison'",
             "set xrange [0.5:10.5]", "set xtics 1", "set key below"]
    for pair in pairs:
        lines_of = {sort: [] for sort in pair}
        values = []
        for i, machine in enumerate(shown):
            for sort in pair:
                sizes = sorted({found.size for found in machine.profiles.values()
                                if found.sort == sort}, reverse=True)
                for size in sizes:
                    rows = [(t + 1, figure.value, f"{machine.label}, {sort} at {size}, tenth "
                             f"{t + 1}: {figure.value:.1f} cycles a comparison ({figure.low:.1f} "
                             f"to {figure.high:.1f}, {figure.kind})")
                            for t, figure in enumerate(passes.in_cycles(
                                machine, passes.profile(machine, sort, size))) if figure]
                    values += [value for _, value, _ in rows]
                    clauses = _points(
                        pathlib.Path(scratch) / f"{sort}-{machine.name}-{size}.dat", rows,
                        gnuplot.colour(i), f"{machine.label}, {size}", interactive)
                    if size != sizes[0]:
                        clauses[0] = clauses[0].replace("with linespoints pt 7",
                                                        "with linespoints pt 6 dt 2")
                    lines_of[sort] += clauses
        scale = [f"set yrange [{min(values) / 1.25}:{max(values) * 1.25}]"] if values else []
        for sort in pair:
            lines += [f'set title "{sort}"', *scale, "plot " + ", ".join(lines_of[sort])
                      if lines_of[sort] else "set multiplot next"]
    if not pairs:
        lines.append("set multiplot next")
    return lines + ["unset multiplot"]


SCRIPTS = {"cycles": cycles_script, "latency": latency_script, "passes": passes_script}


def draw(fleet, folder):
    """Draws the plots across CPUs into `folder` as the docs show them, and
    returns their names. Needs gnuplot."""
    with tempfile.TemporaryDirectory() as scratch:
        for name, file in PLOTS.items():
            gnuplot.run(SCRIPTS[name](fleet, pathlib.Path(folder) / file, scratch=scratch))
    return list(PLOTS.values())


def interactive(fleet, name):
    """The plot `name` ('cycles', 'latency') as SVG text for the page."""
    with tempfile.TemporaryDirectory() as scratch:
        target = pathlib.Path(scratch) / "plot.svg"
        gnuplot.run(SCRIPTS[name](fleet, target, interactive=True, scratch=scratch))
        return fold_tips(target.read_text())
