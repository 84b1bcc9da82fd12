"""Each CPU's answer, from its own file: the figures its paragraph cites
(corvel's ratio, what each bubble sort's branch costs, the list over the
array with the branches and without, a list comparison against the load
it waits on, dunmark's ratio), each a ratio of two sets of repetitions
with its interval from the rank test; and, against another machine, which
of them differ by the test and which differs most.

"Differs most" ranks the figures whose 97.5% intervals do not meet by how
many times the one machine's is the other's (a share by its twin over its
sort), so that a figure near 1 and one far from it weigh alike.
"""

import dataclasses
import math

from model import confidence, cycles
from model.fleet import case_ratio, program_ratio

CORVEL = "corvel's list over array"
ARRAY_SHARE = "the array sort's branch's share"
LIST_SHARE = "the list sort's branch's share"
WITH_BRANCHES = "list over array with their branches"
WITHOUT = "list over array without"
OVER_BOUND = "a list comparison over its bound"
DUNMARK = "dunmark's recursive over stack quicksort"
# Figures that are a share, 1 - the ratio of twin to sort.
SHARES = (ARRAY_SHARE, LIST_SHARE)


@dataclasses.dataclass(frozen=True)
class Cited:
    """A figure a paragraph cites: its name, the (a, b) Samples whose ratio
    b / a it is, and that ratio's Interval."""
    name: str
    pair: tuple
    interval: confidence.Interval

    @property
    def share(self):
        """The Interval of the share, where the figure is one."""
        return self.interval.map(lambda ratio: 1 - ratio) if self.name in SHARES else None


@dataclasses.dataclass(frozen=True)
class Difference:
    """What a machine's figures say against another's: the figure that
    differs most (its Cited here and there) or None, the names of those
    tested that do not differ, and of those the records cannot test."""
    most: tuple
    same: list
    untested: list


def cited(fleet, machine):
    """The figures a machine's paragraph cites, in its order, each where the
    file measured it: {name: Cited}."""
    found = [(CORVEL, program_ratio("corvel")(machine))]
    pairs = fleet.corvel_pairs()
    if len(pairs) == 2:
        (array, array_twin), (listed, list_twin) = pairs
        case = array.data_case
        found += [(ARRAY_SHARE, case_ratio(array_twin, array.name, case)(machine)),
                  (LIST_SHARE, case_ratio(list_twin, listed.name, case)(machine)),
                  (WITH_BRANCHES, case_ratio(listed.name, array.name, case)(machine)),
                  (WITHOUT, case_ratio(list_twin, array_twin, case)(machine))]
        bound = cycles.plateau_sample(machine) if cycles.clock(machine) else None
        step = cycles.step_sample(machine, listed, case)
        loads = listed.chain.get("loads", 0)
        if bound and step and loads:
            found.append((OVER_BOUND, (bound.scaled(loads), step)))
    found.append((DUNMARK, program_ratio("dunmark")(machine)))
    return {name: Cited(name, pair, confidence.ratio(*pair)) for name, pair in found if pair}


def difference(fleet, machine, other):
    """The Difference of `machine`'s cited figures from `other`'s."""
    here, there = cited(fleet, machine), cited(fleet, other)
    tested, untested = [], []
    for name, figure in here.items():
        if name in there:
            verdict = confidence.differ(figure.pair, there[name].pair)
            (untested if verdict is None else tested).append((name, verdict))
    differing = [(abs(math.log(here[name].interval.value / there[name].interval.value)), name)
                 for name, verdict in tested if verdict]
    most = max(differing)[1] if differing else None
    return Difference(most and (here[most], there[most]),
                      [name for name, verdict in tested if not verdict],
                      [name for name, _ in untested])


def list_cycles(fleet, machine):
    """(the list's step Figure in cycles, its Cited ratio to its bound) on
    corvel's data, or None where its cycles are not credible."""
    pairs = fleet.corvel_pairs()
    bound = cited(fleet, machine).get(OVER_BOUND)
    if len(pairs) != 2 or not bound:
        return None
    listed = pairs[1][0]
    return cycles.step_figure(machine, listed, listed.data_case), bound, listed
