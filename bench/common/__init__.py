"""What bench/'s tools share, imported by every tool the same way.

Each tool's script puts bench/ on its import path with the same two lines,

    sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1]))
    from common import units

and imports from here; no tool imports from another tool's folder.

    units         the units that peaks and needs are counted in
    machine       the machine's identity, read alike by the record, the
                  comparisons and the checks
    counted_work  the rule by which counted work has moved
    gnuplot       the plots' palette, and gnuplot run on a script
    stand_ins     stand-in programs and a stand-in project, for the tools' tests
"""
