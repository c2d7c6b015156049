#!/usr/bin/env python3
"""Whole-process timings of two builds side by side, as one table.

Every shipped mission is played by each binary RUNS times, alternating old and new so a change
of machine load favours neither: scripted (--kill-all-after 20) and by the bot (--autoplay).
Each cell is the median of simulated seconds per wall second; the last column is new/old.
Below it, the load: a one-frame mission process (--frames 1 --max-seconds 0.01) against a
one-frame splash process, whole-process wall time, medians.

  bench/mission/compare_speed.py OLD_BINARY NEW_BINARY [RUNS]      (RUNS default 5)
  LOAD_ONLY=1 bench/mission/compare_speed.py ...                    (the load table alone)
  CORE=3 bench/mission/compare_speed.py ...                         (pinned to one core)
"""
import json
import os
import statistics
import subprocess
import sys
import time

MISSIONS = [(0, 0), (0, 1), (0, 2), (1, 0), (2, 0), (3, 0)]
NAMES = {0: "campaign", 1: "sniper", 2: "zombie", 3: "survival"}
KINDS = [("scripted", ["--kill-all-after", "20"]), ("bot", ["--autoplay"])]


def command(binary, args):
    pin = ["taskset", "-c", os.environ["CORE"]] if os.environ.get("CORE") else []
    return pin + [binary, "--headless"] + args


def summary(binary, args):
    out = subprocess.run(command(binary, args), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                         check=True).stdout
    return json.loads(out[out.index("{"):])


def process_seconds(binary, args):
    start = time.perf_counter()
    subprocess.run(command(binary, args), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start


def main():
    if len(sys.argv) < 3 or not all(os.access(b, os.X_OK) for b in sys.argv[1:3]):
        sys.exit("usage: compare_speed.py OLD_BINARY NEW_BINARY [RUNS]")
    old, new = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    if not os.environ.get("LOAD_ONLY"):
        missions(old, new, runs)
    load(old, new, runs)


def missions(old, new, runs):
    print("| mission | played | outcome (new) | old sim-s/wall-s | new sim-s/wall-s | new/old |")
    print("|---|---|---|---:|---:|---:|")
    for mode, level in MISSIONS:
        for kind, extra in KINDS:
            args = ["--mode", str(mode), "--level", str(level)] + extra
            speeds = {old: [], new: []}
            outcome = ""
            for _ in range(runs):
                for b in (old, new):
                    j = summary(b, args)
                    speeds[b].append(j["simulated_seconds"] / j["wall_seconds"])
                    if b == new:
                        outcome = j["outcome"]
            o, n = statistics.median(speeds[old]), statistics.median(speeds[new])
            print(f"| {NAMES[mode]} level {level + 1} (--mode {mode} --level {level}) | {kind} | {outcome} | "
                  f"{o:.0f}x | {n:.0f}x | {n / o:.2f} |", flush=True)



def load(old, new, runs):
    # One frame of a mission against one frame of the splash, whole processes.
    print()
    print("| one-frame process | old ms | new ms | new/old | old / splash | new / splash |")
    print("|---|---:|---:|---:|---:|---:|")
    splash = ["--scene", "0", "--frames", "1"]
    cases = [("splash", splash)] + [
        # --max-seconds as well: a build from before --frames bounded a mission stops after one frame too.
        (f"{NAMES[m]} level {l + 1}",
         ["--mode", str(m), "--level", str(l), "--kill-all-after", "20", "--frames", "1", "--max-seconds", "0.01"])
        for m, l in MISSIONS]
    times = {name: {old: [], new: []} for name, _ in cases}
    for _ in range(max(runs, 9)):
        for name, args in cases:
            for b in (old, new):
                times[name][b].append(process_seconds(b, args))
    med = {name: {b: statistics.median(v) for b, v in t.items()} for name, t in times.items()}
    for name, _ in cases:
        o, n = med[name][old], med[name][new]
        print(f"| {name} | {o * 1000:.1f} | {n * 1000:.1f} | {n / o:.2f} | {o / med['splash'][old]:.2f} | "
              f"{n / med['splash'][new]:.2f} |", flush=True)


if __name__ == "__main__":
    main()
