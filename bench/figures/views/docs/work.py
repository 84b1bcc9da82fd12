"""The docs' figures of counted work: the baseline's, and that of the builds
compare_builds.py compared, with their times."""

import statistics

from views.docs.base import DocsFigures
from views.text import Table, number


def per_unit(counts, sort, key):
    return counts[sort][key] / counts[sort]["work"]


class WorkFigures(DocsFigures):
    def _comparison(self, step, other=None):
        return next(c for c in self.docs.builds[step] if other in (None, c.other))

    def per_unit(self, sort, key, digits="3"):
        return number(per_unit(self.counts, sort, key), digits)

    def per_unit_ratio(self, sort, other, key):
        return number(per_unit(self.counts, sort, key) / per_unit(self.counts, other, key))

    def more(self, sort, other, key):
        """By how much `sort`'s total count exceeds `other`'s, in per cent."""
        return f"{(self.counts[sort][key] / self.counts[other][key] - 1) * 100:.1f}%"

    def compared_per_unit(self, step, side, sort, key, digits="3"):
        """A count per unit of work of a build that compare_builds.py compared:
        `before` or `after` in the step's first comparison, or the build named."""
        if side in ("before", "after"):
            counts = self._comparison(step).counts[side]
        else:
            counts = self._comparison(step, side).counts["after"]
        return number(per_unit(counts, sort, key), digits)

    def compared_count_ratio(self, step, sort, key, other=None):
        counts = self._comparison(step, other).counts
        return number(counts["after"][sort][key] / counts["before"][sort][key])

    def compared_ratio(self, step, sort, other=None):
        """The ratio after/before of a sort's time, the sort named as
        compare_builds.py names it with underscores for its spaces:
        dunmark_stack_quicksort."""
        return number(self._comparison(step, other).sorts[sort.replace("_", " ")]["ratio"])

    def candidates_table(self):
        """Each build's geometric mean, the first's with the range of its
        runs, each other's with its ratio to the first, which is the quotient
        of the two means."""
        comparisons = self.docs.builds["candidates"]
        sorts = list(comparisons[0].sorts)
        first = [comparisons[0].sorts[sort]["before"] for sort in sorts]
        rows = [[f"{comparisons[0].base} (default)"]
                + [f"{statistics.geometric_mean(times):.0f} ms ({min(times)}–{max(times)})"
                   for times in first]]
        for c in comparisons:
            rows.append([c.other] + [
                f"{statistics.geometric_mean(c.sorts[sort]['after']):.0f} ms, "
                f"x{c.sorts[sort]['ratio']:.2f}: {c.sorts[sort]['word']}" for sort in sorts])
        return Table(["build (geometric means, the first fastest–slowest)", *sorts], rows)
