#!/bin/sh
# Whole-process timings of two builds side by side, every shipped mission scripted and by the
# bot, as ratios, and the one-frame load against the splash: see compare_speed.py.
#   bench/mission/compare_speed.sh OLD_BINARY NEW_BINARY [RUNS]
exec python3 "$(dirname "$0")/compare_speed.py" "$@"
