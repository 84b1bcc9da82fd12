"""The figures the docs' markers call, a class per kind of figure, joined
in vocabulary.Figures: the programs' runs (runs.py), the counted work and
the builds compared (work.py), sortbench's cases (sortbench.py), and the
comparison across CPUs with the docs' machine in cycles (cpus.py)."""
