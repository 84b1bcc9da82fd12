"""The vocabulary of figures that the docs' markers call: class Figures,
each method one figure. `<!-- fig NAME ARGS -->` calls the method NAME
with ARGS, the sorts, shapes and sizes the doc speaks of; the methods are
those of views/docs/, a class for each kind of figure."""

from views.docs.cpus import CpuFigures
from views.docs.runs import RunFigures
from views.docs.sortbench import SortbenchFigures
from views.docs.work import WorkFigures


class Unknown(Exception):
    """A figure that no method of Figures renders."""


class Figures(RunFigures, WorkFigures, SortbenchFigures, CpuFigures):
    """Each figure the docs quote, rendered from the docs' Machine, every
    machine's (a Fleet) for the comparison across machines, and, for
    counts, the counted-work baseline."""

    def value(self, call):
        """The figure `call` names, as its method gives it: its text, or a
        text.Table, whose cells the page writes again."""
        name, *args = call.split()
        method = getattr(type(self), name, None)
        if name.startswith("_") or name in ("render", "value") or not callable(method):
            raise Unknown(call)
        return method(self, *args)

    def render(self, call):
        """The figure `call` names as a doc holds it between its markers."""
        value = self.value(call)
        return f"\n{value}\n" if "\n" in value or value.startswith(("|", "```")) else value
