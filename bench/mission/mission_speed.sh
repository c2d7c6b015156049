#!/bin/sh
# Whole-process timing of scripted missions: simulated seconds per wall second, from each
# run's own summary (one process per mission, run one after the other on this machine).
BIN="${1:-build/app/holdfast}"
for ml in "0 0" "0 1" "0 2" "1 0" "2 0" "3 0"; do
    set -- $ml
    "$BIN" --headless --mode "$1" --level "$2" --kill-all-after 20 2>/dev/null |
        python3 -c "import json,sys; j=json.load(sys.stdin); print('mode $1 level $2: %s, %.0f simulated s in %.3f wall s = %.0fx' % (j['outcome'], j['simulated_seconds'], j['wall_seconds'], j['simulated_seconds']/j['wall_seconds']))"
done
