#!/bin/sh
# Whole-process timings of two builds side by side: each shipped mission is run RUNS times
# by each binary, alternating, and the median simulated seconds per wall second of each is
# printed with their ratio. Alternating keeps a change of machine load from favouring one.
OLD="$1"; NEW="$2"; RUNS="${3:-5}"
[ -x "$OLD" ] && [ -x "$NEW" ] || { echo "usage: $0 OLD_BINARY NEW_BINARY [RUNS]" >&2; exit 2; }
speed() {
    "$1" --headless --mode "$2" --level "$3" --kill-all-after 20 2>/dev/null |
        python3 -c "import json,sys; j=json.load(sys.stdin); print(j['simulated_seconds']/j['wall_seconds'])"
}
for ml in "0 0" "0 1" "0 2" "1 0" "2 0" "3 0"; do
    set -- $ml
    o=""; n=""
    i=0
    while [ $i -lt "$RUNS" ]; do
        o="$o $(speed "$OLD" "$1" "$2")"
        n="$n $(speed "$NEW" "$1" "$2")"
        i=$((i + 1))
    done
    python3 -c "
import statistics, sys
o = statistics.median(map(float, '$o'.split())); n = statistics.median(map(float, '$n'.split()))
print('mode $1 level $2: old %.0fx  new %.0fx  new/old %.2f' % (o, n, n / o))"
done
