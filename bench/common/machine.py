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
import time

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


def kernel_ghz(cpufreq_max_khz, cpuinfo):
    """The frequency the kernel reports for CPU 0, in GHz: cpufreq's
    maximum where it has one (the text of its cpuinfo_max_freq, kHz), else
    /proc/cpuinfo's 'cpu MHz'; None where neither says."""
    if cpufreq_max_khz.strip():
        return int(cpufreq_max_khz) / 1e6
    mhz = cpuinfo_fields(cpuinfo).get("cpu MHz")
    return float(mhz) / 1000 if mhz else None


def machine():
    """This machine: its identity, the physical cores this process may run
    on, the caches of one core, and the frequency the kernel reports."""
    cpufreq = SYSFS_CPUS / "cpu0" / "cpufreq" / "cpuinfo_max_freq"
    found = {**this_identity(), "cores": physical_cores(os.sched_getaffinity(0)),
             "caches": core_caches(SYSFS_CPUS / "cpu0" / "cache")}
    ghz = kernel_ghz(cpufreq.read_text() if cpufreq.exists() else "", CPUINFO.read_text())
    return {**found, "kernel_ghz": ghz} if ghz else found


def load():
    """What the machine is doing now: the load average over the last
    minute, the CPU time every CPU has spent busy and stolen by the
    hypervisor, in all (/proc/stat, in seconds), and this process's own
    with its children that have ended."""
    fields = [int(value) for value in pathlib.Path("/proc/stat").read_text().split("\n")[0]
              .split()[1:]]
    tick = os.sysconf("SC_CLK_TCK")
    # user nice system idle iowait irq softirq steal (guest time is in user)
    idle, steal = fields[3] + fields[4], fields[7] if len(fields) > 7 else 0
    times = os.times()
    return {"load_average": os.getloadavg()[0], "busy": (sum(fields[:8]) - idle - steal) / tick,
            "steal": steal / tick, "all": sum(fields[:8]) / tick,
            "own": times.user + times.system + times.children_user + times.children_system,
            "wall": time.monotonic(), "cpus": os.cpu_count()}


# Other work that took more than this share of the machine's CPU time, or a
# hypervisor that stole more than this share, shared the cores with a run.
OTHERS_SHARE = 0.1
STEAL_SHARE = 0.05


def shared_with(before, after):
    """What other work took of the machine between two readings of load(),
    in words, or None where it took little enough that a run had its cores
    to itself."""
    wall = after["wall"] - before["wall"]
    if wall <= 0:
        return None
    others = ((after["busy"] - before["busy"]) - (after["own"] - before["own"])) / (
        wall * after["cpus"])
    steal = (after["steal"] - before["steal"]) / max(after["all"] - before["all"], 1e-9)
    if others <= OTHERS_SHARE and steal <= STEAL_SHARE:
        return None
    return (f"other work shared the machine: it took {max(others, 0):.0%} of its CPU time and "
            f"the hypervisor stole {steal:.0%}, the load average {before['load_average']:.1f} "
            f"before and {after['load_average']:.1f} after")


def readable(cpu):
    """The CPU's name without marks, frequency or a last word 'CPU' or
    'Processor' that follows at least two others: 'Intel(R) Xeon(R)
    Processor' reads 'Intel Xeon'."""
    words = re.sub(r"\((r|tm)\)", " ", cpu.split("@")[0], flags=re.I).split()
    if len(words) > 2 and words[-1].lower() in ("cpu", "processor"):
        words.pop()
    return " ".join(words) or cpu


def label(context):
    """'AMD EPYC (family 25, model 17)' or 'Neoverse-N1 (implementer 0x41,
    part 0xd0c)'."""
    cpu = readable(context["cpu"])
    if "family" in context:
        return f"{cpu} (family {context['family']}, model {context['model']})"
    return f"{cpu} (implementer {context['implementer']}, part {context['part']})"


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
