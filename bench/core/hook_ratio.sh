#!/bin/sh
# Instructions per frame of the component update batches against the plain loop, counted by
# callgrind, so the ratio holds on a loaded machine (wall-clock timings there swing by more
# than the difference being measured). With a second build the two are printed side by side.
#   bench/core/hook_ratio.sh build [older-build]
# A frame's cost is World::Step's (the batches run inside it); the plain loop's is its whole
# benchmark body per Step call (its work is outside Step, the empty Step's inside).
set -e
[ -n "$1" ] || { echo "usage: $0 BUILD [OLDER_BUILD]" >&2; exit 2; }
command -v valgrind >/dev/null || { echo "needs valgrind (callgrind)" >&2; exit 2; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

per_frame() { # binary filter function plain|batches
    valgrind --tool=callgrind --callgrind-out-file="$tmp/out" "$1" --benchmark_filter="$2" \
        --benchmark_min_time=0.05 >/dev/null 2>&1
    callgrind_annotate --inclusive=yes --tree=calling "$tmp/out" 2>/dev/null | python3 -c '
import re, sys
fn, plain = sys.argv[1], sys.argv[2] == "plain"
lines = sys.stdin.read().splitlines()
for i, l in enumerate(lines):
    if re.search(r"\*\s+.*" + re.escape(fn) + r"\(", l):
        body = int(l.split()[0].replace(",", ""))
        for m in lines[i + 1:]:
            if re.search(r"^\s*[\d,]+ \([\d.]+%\)\s+\*", m): break
            if "World::Step()" in m:
                step = int(m.split()[0].replace(",", ""))
                calls = int(re.search(r"\(([\d,]+)x\)", m).group(1).replace(",", ""))
                print(round((body if plain else step) / calls))
                sys.exit(0)
sys.exit("no Step calls under " + fn)' "$3" "$4"
}

report() { # build
    bin="$1/bench/core/bench_core"
    plain=$(per_frame "$bin" 'PlainLoop' BM_PlainLoop plain)
    one=$(per_frame "$bin" 'ComponentsUpdate/types:1/' BM_ComponentsUpdate batches)
    ten=$(per_frame "$bin" 'ComponentsUpdate/types:10/interleaved:0' BM_ComponentsUpdate batches)
    python3 -c "import sys; p, a, b = map(int, sys.argv[2:]); print('%-28s plain loop %7d   1 type %7d (%.2fx)   10 types %7d (%.2fx)' % (sys.argv[1], p, a, a / p, b, b / p))" \
        "$1" "$plain" "$one" "$ten"
}

echo "instructions per frame (10,000 components)"
[ -z "$2" ] || report "$2"
report "$1"
