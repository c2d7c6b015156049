#!/usr/bin/env bash
# Builds the libFuzzer targets (one per folder in fuzz/corpus) with clang (ASan + UBSan) and runs each for a bounded time over
# its committed seed corpus. New inputs go to a scratch folder, so the corpus stays as committed;
# a crash leaves its input in the build folder and fails the script.
#   fuzz/run.sh                   30 s per target
#   FUZZ_SECONDS=300 fuzz/run.sh  longer runs
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${FUZZ_SECONDS:-30}
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}

jobs=${HOLDFAST_JOBS:-$("$root/tools/cores")}
launcher=()
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/holdfast-ccache}
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

mkdir -p "$build"
# -O1 with line tables: libFuzzer needs no more to find and report a fault, and it builds in
# far less time than -O2 with full debug information.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" \
  -DHOLDFAST_FUZZ=ON -DHOLDFAST_SANITIZE=ON -DHOLDFAST_BENCH=OFF >"$build/configure.log" 2>&1 ||
  { cat "$build/configure.log"; exit 1; }
# Every target has a seed corpus folder of its name; a new target only adds its folder.
targets=$(cd "$root/fuzz/corpus" && ls -d */ | tr -d /)
start=$SECONDS
ninja -C "$build" -j "$jobs" $(printf 'fuzz_%s ' $targets)
echo "fuzz: targets built in $((SECONDS - start)) s"

# Each fuzzer runs on one core: as many at once as there are cores, each with its own log,
# printed whole at the end so the outputs do not interleave. A fuzzer that never reports
# (killed, say) counts as failed.
fuzz_one() {
  local target=$1 scratch log
  scratch=$(mktemp -d)
  log="$build/fuzz_$target.log"
  if (cd "$build" && "./fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -max_len=8192 -print_final_stats=1 "$scratch" "$root/fuzz/corpus/$target") >"$log" 2>&1; then
    result=0
  else
    result=1
  fi
  rm -rf "$scratch"
  echo "fuzz: $target for ${seconds}s"
  cat "$log"
  [ $result -eq 0 ] || echo "fuzz: $target found a failing input (see crash-* in $build)"
  echo $result >"$build/fuzz_$target.status"
}

rm -f "$build"/fuzz_*.status
for target in $targets; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  fuzz_one "$target" >"$build/fuzz_$target.out" &
done
wait
status=0
for target in $targets; do
  cat "$build/fuzz_$target.out"
  [ "$(cat "$build/fuzz_$target.status" 2>/dev/null)" = 0 ] || status=1
done
exit $status
