"""What a figure is, decided once for every view: its value, the range
about it and what that range is, the rank test's interval where the range
is one, and why the figure is missing where it is. A view only writes it."""

import dataclasses

from model.confidence import Interval


@dataclasses.dataclass(frozen=True)
class Figure:
    value: float = None
    low: float = None
    high: float = None
    kind: str = ""
    interval: Interval = None
    missing: str = ""

    def __bool__(self):
        return self.value is not None

    @classmethod
    def of(cls, interval, kind=""):
        """The Figure of a rank test's Interval."""
        return cls(interval.value, interval.low, interval.high, kind, interval)

    @classmethod
    def lacking(cls, why):
        return cls(missing=why)

    def differs(self):
        """Whether the rank test says the ratio differs from 1."""
        return bool(self.interval and self.interval.excludes(1))
