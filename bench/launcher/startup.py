#!/usr/bin/env python3
"""Time from launcher start to its first page load, and its memory once loaded.

Memory is the proportional set size (PSS) summed over the launcher and every
process it started (WebKit's web and network processes), read from /proc.
Run under a display (xvfb-run -a -s "-screen 0 1280x800x24" bench/launcher/startup.py).
"""
import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
LAUNCHER = Path(os.environ.get("ZANDORI_LAUNCHER", ROOT / "build/src/zandori"))
RUNS = int(os.environ.get("RUNS", "5"))


def descendants(pid):
    children = []
    for task in Path(f"/proc/{pid}/task").iterdir():
        try:
            children += [int(c) for c in (task / "children").read_text().split()]
        except OSError:
            pass
    return children + [d for c in children for d in descendants(c)]


def pss_kib(pid):
    try:
        for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
            if line.startswith("Pss:"):
                return int(line.split()[1])
    except OSError:
        pass
    return 0


def one_run():
    with tempfile.TemporaryDirectory() as data_home:
        env = dict(os.environ, XDG_DATA_HOME=data_home)
        started = time.monotonic()
        process = subprocess.Popen([str(LAUNCHER)], env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        loaded = None
        for line in process.stdout:
            if "page loaded:" in line:
                loaded = time.monotonic() - started
                break
        time.sleep(2)  # let the page settle before reading memory
        pids = [process.pid] + descendants(process.pid)
        memory = sum(pss_kib(p) for p in pids)
        process.terminate()
        process.wait()
        return loaded, memory, len(pids)


def main():
    results = [one_run() for _ in range(RUNS)]
    loads = sorted(r[0] for r in results if r[0] is not None)
    memories = sorted(r[1] for r in results)
    print(f"launcher: {LAUNCHER}")
    print(f"runs: {RUNS}, processes per run: {results[0][2]}")
    print(f"start to first page load: median {loads[len(loads) // 2]:.3f} s, min {loads[0]:.3f} s, max {loads[-1]:.3f} s")
    print(f"memory (PSS, all processes): median {memories[len(memories) // 2] / 1024:.1f} MiB")


if __name__ == "__main__":
    sys.exit(main())
