#!/usr/bin/env python3
"""Start to a mapped window: starts a program under the running X server (DISPLAY) and times until the
window manager maps its first top-level window, as xev sees it on the root window; the program is then
ended. Usage: window_start.py RUNS PROGRAM [ARG...]; prints each run's seconds, one a line."""
import os, select, subprocess, sys, time

def once(argv):
    watch = subprocess.Popen(["xev", "-root", "-event", "substructure"], stdout=subprocess.PIPE, text=True)
    time.sleep(0.3)                                      # xev is listening
    start = time.monotonic()
    program = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    mapped = None
    deadline = start + 20
    while mapped is None and time.monotonic() < deadline:
        ready, _, _ = select.select([watch.stdout], [], [], deadline - time.monotonic())
        if not ready:
            break
        line = watch.stdout.readline()
        if line.startswith("MapNotify"):
            mapped = time.monotonic() - start
    program.terminate(); program.wait()
    watch.terminate(); watch.wait()
    if mapped is None:
        sys.exit("no window was mapped within 20 s: " + " ".join(argv))
    return mapped

runs = int(sys.argv[1])
for _ in range(runs):
    print(f"{once(sys.argv[2:]):.4f}", flush=True)
