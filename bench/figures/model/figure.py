"""What a figure is, decided once for every view: its value, the range
about it and what that range is, and why the figure is missing where it
is. A view only writes it; a ratio's figure is the rank test's Interval
(confidence.py), which carries its level and kind the same way."""

import dataclasses


@dataclasses.dataclass(frozen=True)
class Figure:
    value: float = None
    low: float = None
    high: float = None
    kind: str = ""
    missing: str = ""

    def __bool__(self):
        return self.value is not None

    @classmethod
    def lacking(cls, why):
        return cls(missing=why)
