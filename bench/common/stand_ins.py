"""Stand-ins for corvel and dunmark, for the tools' tests: programs that
print a report shaped like theirs at once, and a git repository of a
project that builds them, one commit per speed, for --commits."""

import os
import pathlib
import shutil
import subprocess
import tempfile

REPORT = pathlib.Path(__file__).resolve().parent / "stand_in_report.sh.in"
PROGRAMS = ("corvel", "dunmark")

# Each commit sets how long the stand-ins' second sort takes.
PROJECT = """cmake_minimum_required(VERSION 3.25)
project(stand_ins NONE)
set(SECOND_MS {})
foreach(program corvel dunmark)
  configure_file(stand_in_report.sh.in ${{program}}/${{program}} @ONLY)
  add_custom_target(${{program}})
endforeach()
"""
PRESETS = ('{"version": 6, "configurePresets": [{"name": "release", "generator": "Ninja", '
           '"binaryDir": "${sourceDir}/build/${presetName}"}]}')


def programs(directory, second_ms):
    """Writes the stand-ins into directory/<program>/<program>, as a build
    holds the programs, their second sort taking `second_ms` to the first's 1000."""
    for program in PROGRAMS:
        path = pathlib.Path(directory) / program / program
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(REPORT.read_text().replace("@SECOND_MS@", str(second_ms)))
        path.chmod(0o755)
    return pathlib.Path(directory)


class Repository:
    """A git repository in a folder of its own, removed by `remove`: the
    stand-ins' project with a commit for each speed in `second_ms`."""

    def __init__(self, *second_ms):
        self.path = pathlib.Path(tempfile.mkdtemp())
        shutil.copy(REPORT, self.path)
        (self.path / ".gitignore").write_text("/build/\n")
        (self.path / "CMakePresets.json").write_text(PRESETS)
        self.git("init", "-q")
        for speed in second_ms:
            self.commit(PROJECT.format(speed))

    def git(self, *args):
        env = {**os.environ, "GIT_AUTHOR_NAME": "t", "GIT_AUTHOR_EMAIL": "t@localhost",
               "GIT_COMMITTER_NAME": "t", "GIT_COMMITTER_EMAIL": "t@localhost"}
        return subprocess.run(["git", *args], cwd=self.path, env=env, check=True,
                              capture_output=True, text=True).stdout.strip()

    def commit(self, text):
        (self.path / "CMakeLists.txt").write_text(text)
        self.git("add", "-A")
        self.git("commit", "-qm", "next")

    def short(self, name="HEAD"):
        return self.git("rev-parse", "--short", name)

    def remove(self):
        shutil.rmtree(self.path)
