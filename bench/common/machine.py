"""The machine's identity: the CPU as lscpu names it, its family, model and
caches, and the name of its results file."""

import os
import pathlib
import re
import subprocess


def machine():
    """The CPU as lscpu names it, with its family, model and caches."""
    fields = dict(re.findall(r"^([^:\n]+):\s*(.*)$",
                             subprocess.run(["lscpu"], capture_output=True, text=True).stdout,
                             re.M))
    return {"cpu": fields.get("Model name", "unknown CPU"),
            "family": fields.get("CPU family", "?"), "model": fields.get("Model", "?"),
            "cores": os.cpu_count(),
            "caches": {level: fields[f"{level} cache"] for level in ("L1d", "L2", "L3")
                       if f"{level} cache" in fields}}


def machine_name(context):
    """'amd-epyc-f25-m17': the CPU's name, family and model, which together
    are one machine."""
    words = re.sub(r"\(r\)|\(tm\)|\bcpu\b|\bprocessor\b", " ", context["cpu"].lower())
    name = "-".join(re.findall(r"[a-z0-9]+", words.split("@")[0]))
    return f"{name or 'unknown'}-f{context['family']}-m{context['model']}"


def cpu_name():
    """'<model name> (family F, model M)', from /proc/cpuinfo where there is one."""
    try:
        text = pathlib.Path("/proc/cpuinfo").read_text()
    except OSError:
        return "unknown CPU"
    fields = dict(re.findall(r"^(model name|cpu family|model)\s*:\s*(.*)$", text, re.M))
    return (f"{fields.get('model name', 'unknown CPU')} "
            f"(family {fields.get('cpu family', '?')}, model {fields.get('model', '?')})")
