"""run-info.jsonl: one record per command, of where and with what it ran."""
import json
import os
import socket
import subprocess
import sys

from .files import append_whole


def cpu_model():
    try:
        with open("/proc/cpuinfo", encoding="utf-8", errors="replace") as stream:
            for line in stream:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return ""


def code_version(source):
    try:
        done = subprocess.run(["git", "-C", source, "describe", "--always", "--dirty", "--tags"],
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                              timeout=30, check=False)
        return done.stdout.decode().strip() if done.returncode == 0 else ""
    except (OSError, subprocess.TimeoutExpired):
        return ""


# The libraries of the interpreter that make the collection's numbers and pictures.
LIBRARIES = ("numpy", "scipy", "pandas", "statsmodels", "matplotlib")


def library_versions():
    """{library: version or None}, from the installed packages' metadata (nothing imported)."""
    import importlib.metadata
    versions = {}
    for name in LIBRARIES:
        try:
            versions[name] = importlib.metadata.version(name)
        except importlib.metadata.PackageNotFoundError:
            versions[name] = None
    return versions


def write_run_info(out, started, source_dir, argv, runs, ran, interrupted, **extra):
    """Appends the batch's record to run-info.jsonl: where and with what it ran."""
    info = {"date": started, "host": socket.gethostname(), "cpu": cpu_model(), "version": code_version(source_dir),
            "command": [sys.argv[0]] + list(argv), "runs": runs, "ran": ran, "interrupted": interrupted,
            "python": sys.executable, "python_version": sys.version.split()[0], "libraries": library_versions()}
    info.update(extra)
    append_whole(os.path.join(out, "run-info.jsonl"), json.dumps(info) + "\n")


def read_run_info(out):
    """The records of the commands that ran something here or wrote a Slurm script (a
    command that found nothing to do changes nothing the report shows)."""
    info = []
    try:
        with open(os.path.join(out, "run-info.jsonl"), encoding="utf-8") as stream:
            for line in stream:
                try:
                    value = json.loads(line)
                except ValueError:
                    continue
                if isinstance(value, dict) and (value.get("ran") or value.get("slurm")):
                    info.append(value)
    except OSError:
        pass
    return info
