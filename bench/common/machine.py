"""The machine's identity, read alike by the record, compare_builds.py and the
docs' check: the CPU's name, what tells one model of it from another, the
caches of one core, and the physical cores this process may run on.

Everything is read from sources that no locale translates: /proc/cpuinfo,
the kernel's description of CPU 0's caches and of each CPU's place, and on
arm64, whose /proc/cpuinfo names no model, lscpu run in the C locale. An
x86 CPU is told apart by its family and model, an arm64 one by its
implementer and part, which is all it reports.
"""

import os
import pathlib
import re
import subprocess

SYSFS_CPUS = pathlib.Path("/sys/devices/system/cpu")
CPUINFO = pathlib.Path("/proc/cpuinfo")
# The caches the docs show, as the kernel describes them: (level, type).
CACHE_LEVELS = {"L1d": ("1", "Data"), "L2": ("2", "Unified"), "L3": ("3", "Unified")}
SIZE_UNITS = {"": 1, "K": 1024, "M": 1024 ** 2, "G": 1024 ** 3}


def cpuinfo_fields(text):
    """The first processor's fields of /proc/cpuinfo."""
    first = text.split("\n\n")[0]
    return dict(re.findall(r"^([^:\n]+?)\s*:\s*(.*)$", first, re.M))


def identity(cpuinfo, lscpu=""):
    """{'cpu', 'family', 'model'} of an x86 CPU, or {'cpu', 'implementer',
    'part'} of an arm64 one, from the text of /proc/cpuinfo and, for an
    arm64 CPU's name, of lscpu in the C locale."""
    fields = cpuinfo_fields(cpuinfo)
    if "cpu family" in fields:
        return {"cpu": fields.get("model name", "unknown CPU").strip(),
                "family": fields["cpu family"], "model": fields.get("model", "0")}
    named = re.search(r"^Model name:\s*(.*)$", lscpu, re.M)
    implementer = fields.get("CPU implementer", "0x0")
    return {"cpu": named.group(1).strip() if named else f"CPU of implementer {implementer}",
            "implementer": implementer, "part": fields.get("CPU part", "0x0")}


def bytes_of(size):
    """The bytes of a size the kernel writes, '32K', or lscpu, '32 KiB'."""
    number, unit = re.fullmatch(r"\s*([\d.]+)\s*([KMG]?)(?:i?B)?\s*", size).groups()
    return round(float(number) * SIZE_UNITS[unit])


def core_caches(cache_dir):
    """{'L1d': bytes, 'L2': bytes, 'L3': bytes} of one core, from the kernel's
    description of its caches (cpu0/cache/index*/), a level left out where
    the kernel describes none."""
    found = {}
    for index in sorted(pathlib.Path(cache_dir).glob("index*")):
        read = lambda name, index=index: (index / name).read_text().strip()
        for name, (level, kind) in CACHE_LEVELS.items():
            if (read("level"), read("type")) == (level, kind):
                found[name] = bytes_of(read("size"))
    return dict(sorted(found.items()))


def physical_cores(cpus, sysfs=SYSFS_CPUS):
    """How many physical cores the logical CPUs `cpus` lie on: two hardware
    threads of one core count once."""
    cores = set()
    for cpu in cpus:
        topology = sysfs / f"cpu{cpu}" / "topology"
        try:
            cores.add(tuple((topology / name).read_text().strip()
                            for name in ("physical_package_id", "core_id")))
        except OSError:
            cores.add(("cpu", str(cpu)))
    return len(cores)


def this_identity():
    """This machine's identity; lscpu is asked only where /proc/cpuinfo names
    no model, and in the C locale, whatever the user's."""
    cpuinfo = CPUINFO.read_text()
    lscpu = ""
    if "cpu family" not in cpuinfo:
        try:
            lscpu = subprocess.run(["lscpu"], capture_output=True, text=True,
                                   env={**os.environ, "LC_ALL": "C"}).stdout
        except OSError:
            pass
    return identity(cpuinfo, lscpu)


def machine():
    """This machine: its identity, the physical cores this process may run
    on, and the caches of one core."""
    return {**this_identity(), "cores": physical_cores(os.sched_getaffinity(0)),
            "caches": core_caches(SYSFS_CPUS / "cpu0" / "cache")}


def label(context):
    """'AMD EPYC (family 25, model 17)' or 'Neoverse-N1 (implementer 0x41,
    part 0xd0c)'."""
    if "family" in context:
        return f"{context['cpu']} (family {context['family']}, model {context['model']})"
    return f"{context['cpu']} (implementer {context['implementer']}, part {context['part']})"


def machine_name(context):
    """'amd-epyc-f25-m17' or 'neoverse-n1-i41-pd0c': the CPU's name and what
    tells its model apart, which together are one machine, in letters,
    digits and hyphens that every file system takes."""
    words = re.sub(r"\(r\)|\(tm\)|\bcpu\b|\bprocessor\b", " ", context["cpu"].lower())
    name = "-".join(re.findall(r"[a-z0-9]+", words.split("@")[0])) or "cpu"
    if "family" in context:
        return f"{name}-f{context['family']}-m{context['model']}"
    return (f"{name}-i{context['implementer'].removeprefix('0x')}"
            f"-p{context['part'].removeprefix('0x')}")


def order(context):
    """A key that lists machines by name, then family and model (or
    implementer and part) as numbers."""
    return (context["cpu"], *(int(str(context.get(key, "-1")), 0)
                              for key in ("family", "model", "implementer", "part")))


def cpu_name():
    """This machine's label, for a line of output."""
    return label(this_identity())
