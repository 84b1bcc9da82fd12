"""The plots' colours, and gnuplot run on a script."""

import subprocess

# Colours given in order (the sorts as sortbench lists them, the machines as
# the docs list them), the strong ones first, again from the first where
# there are more.
PALETTE = ("#1f77b4", "#ff7f0e", "#d62728", "#2ca02c", "#9467bd", "#17becf", "#8c564b",
           "#e377c2", "#7f7f7f", "#bcbd22", "#aec7e8", "#98df8a", "#ff9896", "#c5b0d5")


def colour(index):
    return PALETTE[index % len(PALETTE)]


def run(script):
    """Runs gnuplot on `script`, a list of lines."""
    subprocess.run(["gnuplot"], input="\n".join(script), text=True, check=True)
