"""What every kind of the docs' figures draws on: the docs' machine, every
machine, and the counted-work baseline."""


class DocsFigures:
    """The docs' Machine (`machine`, None where there is none), the Fleet of
    every machine, and the counted-work baseline, whose counts the check
    holds to those the times were measured with."""

    def __init__(self, machine, baseline, fleet):
        self.docs = machine
        self.baseline = baseline
        self.counts = baseline["sorts"]
        self.fleet = fleet
