#!/usr/bin/env python3
"""How far Dornik runs past its time limit --t.

Generates the instances with mlst-generate into a temporary folder, runs the built
Dornik on each with the given --t and --N, and prints per run: the time one iteration
takes (from the progress lines), the limit, the elapsed time of the summary, the
overshoot (elapsed - t) and the bound the overshoot should stay under once the first
iteration is done: the larger of 5 % of t and 0.1 s. A run whose first iteration alone
outlasts t is marked: it always completes that iteration.

    bench/overshoot.py [BUILD_DIR]      (default: build)
"""
import os
import re
import subprocess
import sys
import tempfile
import time

# (vertices = labels, density, N or None for the default 10 x labels, --t)
CASES = [
    (1000, 0.05, None, 2.0),
    (1000, 0.05, None, 5.0),
    (3000, 0.02, None, 10.0),
    (500, 0.05, 400000, 12.0),
]


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    dornik = os.path.join(build, "Dornik")
    generate = os.path.join(build, "tools", "generate", "mlst-generate")
    print(f"{'instance':>22} {'N':>8} {'t':>6} {'iteration':>10} {'elapsed':>9} {'overshoot':>10} "
          f"{'bound':>6} {'wall':>7}")
    with tempfile.TemporaryDirectory() as folder:
        for n, density, rows, limit in CASES:
            path = os.path.join(folder, f"r{n}-{density}.txt")
            if not os.path.exists(path):
                subprocess.run([generate, "--vertices", str(n), "--labels", str(n), "--density", str(density),
                                "--seed", "1", "--out", path], check=True, stdout=subprocess.DEVNULL)
            args = [dornik, "--graph", path, "--t", str(limit), "--seed", "1"]
            if rows is not None:
                args += ["--N", str(rows)]
            started = time.monotonic()
            out = subprocess.run(args, check=True, capture_output=True, text=True).stdout
            wall = time.monotonic() - started
            times = [float(m) for m in re.findall(r"^\d+: \S+ \S+ time: (\S+)$", out, re.M)]
            elapsed = float(re.search(r"^elapsed time: (\S+)$", out, re.M).group(1))
            iteration = (times[-1] - times[0]) / (len(times) - 1) if len(times) > 1 else times[0]
            overshoot = elapsed - limit
            bound = max(0.05 * limit, 0.1)
            note = "  (first iteration outlasts t)" if times[0] > limit else ""
            name = f"n=l={n} d={density}"
            print(f"{name:>22} {rows or 10 * n:>8} {limit:>6.1f} {iteration:>9.3f}s {elapsed:>8.4f}s "
                  f"{overshoot:>9.4f}s {bound:>5.2f}s {wall:>6.2f}s{note}")


if __name__ == "__main__":
    main()
