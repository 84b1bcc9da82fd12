#!/usr/bin/env python3
"""The machine read from captured descriptions of machines unlike this one:
each gives its name, label and per-core caches, in any locale."""

import os
import pathlib
import sys
import tempfile
import unittest
from unittest import mock

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1]))
from common import machine  # noqa: E402

ARM_CPUINFO = ("processor\t: 0\nBogoMIPS\t: 50.00\nFeatures\t: fp asimd\n"
               "CPU implementer\t: 0x41\nCPU architecture: 8\nCPU variant\t: 0x3\n"
               "CPU part\t: 0xd0c\nCPU revision\t: 1\n\nprocessor\t: 1\nCPU part\t: 0xd40\n")


def x86(name, family, model):
    return (f"processor\t: 0\nvendor_id\t: X\ncpu family\t: {family}\nmodel\t\t: {model}\n"
            f"model name\t: {name}\n\nprocessor\t: 1\nmodel name\t: another\n")


# What a machine describes: /proc/cpuinfo, lscpu in the C locale (asked on
# arm64 only), cpu0's caches as (level, type, size); what it reads as.
MACHINES = [
    ("Intel Xeon", x86("Intel(R) Xeon(R) Platinum 8375C CPU @ 2.90GHz", 6, 106), "",
     [("1", "Data", "48K"), ("1", "Instruction", "32K"), ("2", "Unified", "1280K"),
      ("3", "Unified", "55296K")],
     "intel-xeon-platinum-8375c-f6-m106",
     "Intel Xeon Platinum 8375C (family 6, model 106)",
     {"L1d": 48 << 10, "L2": 1280 << 10, "L3": 54 << 20}),
    ("AMD EPYC", x86("AMD EPYC", 25, 17), "",
     [("1", "Data", "32K"), ("1", "Instruction", "32K"), ("2", "Unified", "1024K"),
      ("3", "Unified", "32768K")],
     "amd-epyc-f25-m17", "AMD EPYC (family 25, model 17)",
     {"L1d": 32 << 10, "L2": 1 << 20, "L3": 32 << 20}),
    # cpu0 of a hybrid part is a performance core: its own caches, not an
    # average over both kinds of core.
    ("hybrid Intel core", x86("12th Gen Intel(R) Core(TM) i7-12700", 6, 151), "",
     [("1", "Data", "48K"), ("2", "Unified", "1280K"), ("3", "Unified", "25600K")],
     "12th-gen-intel-core-i7-12700-f6-m151",
     "12th Gen Intel Core i7-12700 (family 6, model 151)",
     {"L1d": 48 << 10, "L2": 1280 << 10, "L3": 25 << 20}),
    ("arm64 Neoverse", ARM_CPUINFO, "Architecture: aarch64\nVendor ID: ARM\n"
                                    "Model name: Neoverse-N1\nModel: 1\n",
     [("1", "Data", "64K"), ("2", "Unified", "1024K"), ("3", "Unified", "32M")],
     "neoverse-n1-i41-pd0c", "Neoverse-N1 (implementer 0x41, part 0xd0c)",
     {"L1d": 64 << 10, "L2": 1 << 20, "L3": 32 << 20}),
    ("no caches described", x86("Some CPU", 15, 2), "", [], "some-f15-m2",
     "Some CPU (family 15, model 2)", {}),
]


def cache_dir(root, caches):
    for i, (level, kind, size) in enumerate(caches):
        index = root / f"index{i}"
        index.mkdir()
        for name, value in (("level", level), ("type", kind), ("size", size)):
            (index / name).write_text(value + "\n")
    return root


class Machine(unittest.TestCase):
    def test_each_description_gives_its_name_label_and_caches(self):
        for what, cpuinfo, lscpu, caches, name, label, sizes in MACHINES:
            with self.subTest(what), tempfile.TemporaryDirectory() as scratch:
                context = {**machine.identity(cpuinfo, lscpu),
                           "caches": machine.core_caches(cache_dir(pathlib.Path(scratch),
                                                                   caches))}
                self.assertEqual((machine.machine_name(context), machine.label(context),
                                  context["caches"]), (name, label, sizes))

    def test_lscpu_is_read_in_the_c_locale_whatever_the_users(self):
        with tempfile.TemporaryDirectory() as scratch:
            fake = pathlib.Path(scratch) / "lscpu"
            # A translated lscpu, as under LANG=zh_CN.UTF-8, but for the C locale.
            fake.write_text('#!/bin/sh\nif [ "$LC_ALL" = C ]; then echo "Model name: Neoverse-N1"'
                            '\nelse echo "型号名称： Neoverse-N1"; fi\n')
            fake.chmod(0o755)
            cpuinfo = pathlib.Path(scratch) / "cpuinfo"
            cpuinfo.write_text(ARM_CPUINFO)
            environment = {"PATH": f"{scratch}:{os.environ['PATH']}", "LANG": "zh_CN.UTF-8",
                           "LC_ALL": "zh_CN.UTF-8"}
            with mock.patch.dict(os.environ, environment), \
                    mock.patch.object(machine, "CPUINFO", cpuinfo):
                self.assertEqual(machine.cpu_name(), "Neoverse-N1 (implementer 0x41, part 0xd0c)")

    def test_sizes_as_the_kernel_and_lscpu_write_them(self):
        self.assertEqual([machine.bytes_of(size) for size in ("32K", "1024K", "32M", "48 KiB",
                                                              "1.5 MiB", "512")],
                         [32 << 10, 1 << 20, 32 << 20, 48 << 10, 3 << 19, 512])


    def test_the_kernels_frequency_from_cpufreq_or_cpuinfo(self):
        self.assertEqual(machine.kernel_ghz("3700000\n", x86("A", 25, 17)), 3.7)
        self.assertEqual(machine.kernel_ghz("", x86("A", 6, 167).replace(
            "model\t\t: 167\n", "model\t\t: 167\ncpu MHz\t\t: 2600.000\n")), 2.6)
        self.assertIsNone(machine.kernel_ghz("", ARM_CPUINFO))


def reading(wall, busy, own, steal=0.0, load_average=1.0):
    """load() as it would read on a machine of two CPUs, `all` its busy and
    stolen time plus what was idle, at a second a second of wall time."""
    return {"load_average": load_average, "busy": busy, "steal": steal, "own": own,
            "all": 2 * wall, "wall": wall, "cpus": 2}


class SharedWith(unittest.TestCase):
    def test_a_record_alone_on_its_machine_is_not_marked(self):
        # 100 s of wall time, one core kept busy by the record and its
        # children, 5 s of the kernel's own and other work.
        self.assertIsNone(machine.shared_with(reading(0, 0, 0), reading(100, 105, 100)))

    def test_other_work_or_a_hypervisor_that_steals_marks_it(self):
        # A heavy job on both cores beside the record: the case that once
        # made corvel's ratio 1.18 instead of 1.01, unmarked.
        busy = machine.shared_with(reading(0, 0, 0, load_average=2.7),
                                   reading(100, 190, 95, load_average=3.9))
        self.assertEqual(busy, "other work shared the machine: it took 48% of its CPU time and "
                               "the hypervisor stole 0%, the load average 2.7 before and 3.9 "
                               "after")
        stolen = machine.shared_with(reading(0, 0, 0), reading(100, 100, 100, steal=20))
        self.assertIn("the hypervisor stole 10%", stolen)


if __name__ == "__main__":
    unittest.main()
