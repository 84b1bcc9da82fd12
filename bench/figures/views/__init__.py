"""The views of the model: each writes figures the model derived, as
Markdown (tables.py, words.py, docs/), text for a terminal (compare.py),
SVG (plots.py) or HTML (page.py); text.py is how a figure is written in
all of them."""
