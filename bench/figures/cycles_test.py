#!/usr/bin/env python3
"""Figures in cycles from captured records: the levels read from latency
curves, one clock for every cycle of a record, and the rules that keep a
record whose cycles cannot be true from showing any."""

import copy
import json
import pathlib
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1]))
from fixtures import machine as made  # noqa: E402
from model import cycles  # noqa: E402
from model.figure import Figure  # noqa: E402
from model.machine import load  # noqa: E402
from views.text import clock  # noqa: E402

KIB, MIB = 1 << 10, 1 << 20
DOCS_RESULTS = pathlib.Path(__file__).resolve().parents[2] / "docs" / "results"

# An Intel Xeon (family 6, model 167) under KVM, on huge pages: 48 KiB L1d,
# 2 MiB L2, and an L3 of 480 MiB as the virtual machine reports it.
XEON_CURVE = [
    (4096, 1.41035), (5120, 1.41007), (6144, 1.41024), (8192, 1.42814), (10240, 1.41618),
    (12288, 1.4375), (16384, 1.40928), (20480, 1.42991), (24576, 1.41686), (32768, 1.42567),
    (40960, 1.42053), (49152, 1.43091), (65536, 4.5107), (81920, 4.51026), (98304, 4.51506),
    (131072, 4.52672), (163840, 4.51635), (196608, 4.5277), (262144, 4.52058),
    (327680, 4.52862), (393216, 4.51286), (524288, 5.04181), (655360, 5.32347),
    (786432, 5.52938), (1048576, 5.81168), (1310720, 6.0003), (1572864, 7.13909),
    (2097152, 16.1375), (2621440, 25.1362), (3145728, 33.839), (4194304, 36.2188),
    (5242880, 36.4435), (6291456, 36.5774), (8388608, 37.8269), (10485760, 39.5173),
    (12582912, 41.3868), (16777216, 46.9651), (20971520, 50.0315), (25165824, 77.0739),
    (33554432, 123.952), (41943040, 154.351), (50331648, 154.853), (67108864, 180.26),
    (83886080, 164.572), (100663296, 162.633), (134217728, 180.273), (167772160, 197.641),
    (201326592, 202.042), (268435456, 181.71)]
XEON_CACHES = {"L1d": 48 * KIB, "L2": 2 * MIB, "L3": 480 * MIB}
# A 32 MiB L3 that the curve climbs through from the L2 to memory with no
# flat stretch, three sizes a doubling: the level does not show.
NO_L3_CURVE = [((4 * KIB << i // 3) // 4 * (4 + i % 3), ns) for i, ns in enumerate(
    [1.2] * 9 + [1.25, 2.5, 3.9] + [4.0] * 12 + [round(4.3 * 1.22 ** k, 1) for k in range(16)]
    + [105, 108, 110, 112, 113, 113, 114, 114, 115])]
EPYC_CACHES = {"L1d": 32 * KIB, "L2": 1 * MIB, "L3": 32 * MIB}


def record(curve, caches, ghz=(3.5, 3.5, 3.5), huge_pages=1.0, by_multiply=None,
           kernel_ghz=None, load_spread=0.0, **extra):
    """A record of the machine alone: its clock's three readings (before,
    the probe's, after), a chase for each point of `curve`, its repetitions
    `load_spread` either side of its median."""
    machine = {f"Load/{bytes_}": {"bytes": [bytes_] * 3,
                                  "ns_per_load": [ns, ns * (1 - load_spread),
                                                  ns * (1 + load_spread)],
                                  "huge_pages": [huge_pages] * 3} for bytes_, ns in curve}
    machine["Clock"] = {"ghz": [ghz[1]] * 3}
    if by_multiply:
        machine["Clock"] |= {"ghz_by_multiply": [by_multiply] * 3, "multiply_cycles": [3] * 3}
    machine["Mispredict"] = {"ns_per_mispredict": [8.0] * 3}
    context = {"caches": caches, **({"kernel_ghz": kernel_ghz} if kernel_ghz else {})}
    return made({"context": context, "clock_before": [ghz[0]] * 3, "clock_after": [ghz[2]] * 3,
                 "machine": machine, **extra})


def named(data):
    return {name: (first, last, round(ns, 2)) for name, (first, last, ns) in
            cycles.levels(data).items()}


class LevelsFromCurves(unittest.TestCase):
    def test_the_xeons_plateaus_take_the_names_of_the_caches_at_their_sizes(self):
        # Its L3 is the plateau past the L2, whatever size the kernel gives
        # it; the plateau past that, still under 480 MiB, names nothing.
        self.assertEqual(named(record(XEON_CURVE, XEON_CACHES)), {
            "L1d": (4 * KIB, 48 * KIB, 1.42), "L2": (64 * KIB, 1280 * KIB, 4.53),
            "L3": (3 * MIB, 20 * MIB, 37.83)})

    def test_a_cache_the_curve_climbs_through_does_not_show(self):
        data = record(NO_L3_CURVE, EPYC_CACHES)
        self.assertEqual(named(data), {"L1d": (4 * KIB, 32 * KIB, 1.2),
                                       "L2": (48 * KIB, MIB, 4.0)})
        self.assertEqual(cycles.level_figure(data, "L3").missing, "no step")

    def test_a_plateau_that_runs_past_its_cache_keeps_its_name(self):
        # The Xeon's curve under caches reported a little smaller than its
        # plateaus: each plateau is named by where it starts.
        self.assertEqual(named(record(XEON_CURVE, {"L1d": 48 * KIB, "L2": MIB, "L3": 16 * MIB})),
                         {"L1d": (4 * KIB, 48 * KIB, 1.42), "L2": (64 * KIB, 1280 * KIB, 4.53),
                          "L3": (3 * MIB, 20 * MIB, 37.83)})

    def test_a_record_before_the_curve_names_only_what_no_page_walk_hides(self):
        # The docs' EPYC: four buffers on 4 KiB pages, half of each cache
        # and one far past them. The 16 MiB one, past the TLB's reach, once
        # read as its L3 at 70% of memory's latency.
        epyc = load(DOCS_RESULTS / "amd-epyc-f25-m17.json")
        self.assertEqual(named(epyc), {"L1d": (16 * KIB, 16 * KIB, 1.26),
                                       "L2": (512 * KIB, 512 * KIB, 5.83)})
        # The curve stops short of its L3.
        self.assertEqual(cycles.level_figure(epyc, "L3").missing, "–")
        self.assertEqual(cycles.largest_buffer(epyc)[0], 256 * MIB)


class OneClockPerRecord(unittest.TestCase):
    def test_every_cycle_of_a_record_comes_from_the_median_of_its_readings(self):
        data = record(XEON_CURVE, XEON_CACHES, ghz=(3.4, 3.6, 3.5))
        self.assertEqual(data.readings, [3.4, 3.5, 3.6])
        self.assertEqual(cycles.clock(data), 3.5)
        self.assertAlmostEqual(cycles.latency(data, "L1d"), 1.42 * 3.5, places=1)
        self.assertAlmostEqual(cycles.latency(data, "L3") / cycles.latency(data, "L1d"),
                               37.83 / 1.42, places=1)
        self.assertEqual(clock(cycles.clock_figure(data)), "3.50 GHz (3.40–3.60)")

    def test_the_clock_reads_in_numeric_order(self):
        data = record(XEON_CURVE, XEON_CACHES, ghz=(9.18, 12.98, 10.0))
        self.assertEqual(clock(cycles.clock_figure(data)), "10.00 GHz (9.18–12.98)")


class CyclesThatCannotBeTrue(unittest.TestCase):
    def test_a_credible_record_has_no_doubts(self):
        for data in [record(XEON_CURVE, XEON_CACHES, ghz=(3.50, 3.51, 3.52), by_multiply=3.53,
                            kernel_ghz=2.6),
                     load(DOCS_RESULTS / "amd-epyc-f25-m17.json")]:
            self.assertEqual(cycles.doubts(data), [])
            self.assertTrue(cycles.clock(data))

    def test_each_rule_says_why_and_leaves_no_cycles(self):
        xeon = record(XEON_CURVE, XEON_CACHES, ghz=(17.3, 16.2, 16.5), by_multiply=3.5,
                      kernel_ghz=2.6)
        found = cycles.doubts(xeon)
        self.assertEqual(found, [
            "the clock by additions, 16.20 GHz, and by multiplications of 3 cycles each, 3.50 "
            "GHz, lie 363% apart",
            "clock 16.5 GHz, over twice the 2.6 GHz the kernel reports",
            "a load from the L1d at 23.4 cycles, outside 2.5 to 8"])
        self.assertIsNone(cycles.clock(xeon))
        self.assertIsNone(cycles.latency(xeon, "L1d"))
        self.assertEqual(cycles.level_figure(xeon, "L2").missing, "–")
        slow = record(XEON_CURVE, XEON_CACHES, ghz=(1.0, 1.0, 1.0), kernel_ghz=2.6)
        self.assertIn("clock 1.0 GHz, under half the 2.6 GHz the kernel reports",
                      cycles.doubts(slow))

    def test_the_xeons_file_as_it_was_sent_shows_no_cycles(self):
        # Recorded with a chain of immediate additions that the core ran
        # several a cycle: 16 GHz, against the kernel's 2.6.
        sent = load(DOCS_RESULTS / "intel-xeon-f6-m167.json")
        if sent.commit != "431fdaa":
            self.skipTest("the Xeon's file has been recorded again")
        self.assertIn("a load from the L1d at 25.7 cycles, outside 2.5 to 8", cycles.doubts(sent))
        self.assertIn("the clock read 16.17 to 20.41 GHz, 26.2% apart", cycles.uncertain(sent))

    def test_a_step_below_its_bound_beyond_the_noise_of_both_is_a_doubt(self):
        # The Xeon's L1d plateau, 1.41 to 1.44 ns, each load within 1% over
        # its repetitions; the list sort's comparison against it, one load.
        sorts = json.dumps([{"name": "ListBubble", "comparison_unit": "comparisons",
                             "chain": {"loads": 1, "operations": 0},
                             "across_cpus": {"data": "CorvelData/100000", "random": [1024]}}])

        def with_step(ns, spread):
            cases = {f"ListBubble/{case}": {"ms": [100, 100 * (1 - spread), 100 * (1 + spread)],
                                            "counters": {"ns_per_comparison": ns}}
                     for case in ("Random/1024", "CorvelData/100000")}
            return record(XEON_CURVE, XEON_CACHES, load_spread=0.01,
                          short_run={"context": {"sorts": sorts}, "cases": cases})
        # (ns per comparison, its repetitions' spread): a doubt, and at its bound.
        for ns, spread, doubted, at_bound in [(1.30, 0.01, True, False),  # below, beyond noise
                                              (1.438, 0.02, False, True),  # the Xeon's 1.01
                                              (1.40, 0.02, False, True),  # below, within noise
                                              (1.60, 0.01, False, False)]:  # above it
            with self.subTest(ns=ns, spread=spread):
                data = with_step(ns, spread)
                self.assertEqual(bool(cycles.doubts(data)), doubted, cycles.doubts(data))
                # Read within the noise even where the doubt withdraws the clock.
                ratio = Figure(*cycles._over_bound(data, data.sorts["ListBubble"], "Random/1024",
                                                   data.readings))
                self.assertEqual(cycles.at_bound(ratio), at_bound, ratio)
        self.assertEqual(cycles.doubts(with_step(1.30, 0.01)), [
            "a comparison faster than its bound by more than the noise of both "
            "(ListBubble on Random/1024, ListBubble on CorvelData/100000)"])

    def test_a_rule_that_cannot_run_says_so(self):
        unchecked = record(XEON_CURVE, XEON_CACHES)
        self.assertEqual(cycles.unchecked(unchecked), [
            "its cycles were not checked against the clock by multiplications, against the "
            "one by additions nor the frequency the kernel reports, which its record holds "
            "none of"])
        self.assertEqual(cycles.unchecked(record(XEON_CURVE, XEON_CACHES, by_multiply=3.5,
                                                 kernel_ghz=2.6)), [])

    def test_readings_far_apart_or_a_busy_machine_mark_the_row_but_keep_its_cycles(self):
        data = record(XEON_CURVE, XEON_CACHES, ghz=(3.3, 3.5, 3.6),
                      shared={"programs": "other work shared the machine"})
        self.assertEqual(cycles.uncertain(data, in_cycles=False), [
            "the clock read 3.30 to 3.60 GHz, 9.1% apart",
                                                  "programs: other work shared the machine"])
        self.assertEqual(cycles.clock(data), 3.5)


if __name__ == "__main__":
    unittest.main()
