"""Results files made for the tests: a whole file around the parts a test
gives, so that each test writes only what it is about."""

import copy

from model.machine import Machine

# Runs of each program that no test reads, where it reads none.
RUNS = {"corvel": {"sorts": ["array bubble sort", "list bubble sort"],
                   "first": [1000, 1010, 990, 1005, 995], "second": [1500, 1490, 1510, 1505, 1495]},
        "dunmark": {"sorts": ["stack quicksort", "recursive quicksort"],
                    "first": [300, 302, 298, 301, 299], "second": [301, 299, 300, 302, 298]}}


def whole(data, cpu="A CPU", family="6", model="1"):
    """`data` with what a results file holds besides: a context naming a
    machine, and the programs' runs."""
    data = copy.deepcopy(data)
    context = {"cpu": cpu, "family": family, "model": model, "compiler": "GNU 12.2.0",
               "date": "2026-12-13", "commit": "abc1234", "caches": {}}
    data["context"] = {**context, **data.get("context", {})}
    data.setdefault("programs", {"programs": copy.deepcopy(RUNS)})
    return data


def machine(data, name="a-cpu", **identity):
    """The Machine of `data` made whole."""
    return Machine(whole(data, **identity), name)
