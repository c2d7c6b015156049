#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) and runs each for a bounded time over
# its committed seed corpus. New inputs go to a scratch folder, so the corpus stays as committed;
# a crash leaves its input in the build folder and fails the script.
#   fuzz/run.sh                   30 s per target
#   FUZZ_SECONDS=300 fuzz/run.sh  longer runs
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${FUZZ_SECONDS:-30}
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}

mkdir -p "$build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DHOLDFAST_FUZZ=ON -DHOLDFAST_SANITIZE=ON -DHOLDFAST_BENCH=OFF >"$build/configure.log" 2>&1 ||
  { cat "$build/configure.log"; exit 1; }
ninja -C "$build" fuzz_upgrade_request fuzz_frame_parser fuzz_account_config

status=0
for target in upgrade_request frame_parser account_config; do
  scratch=$(mktemp -d)
  echo "fuzz: $target for ${seconds}s"
  if ! (cd "$build" && "./fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -max_len=8192 -print_final_stats=1 "$scratch" "$root/fuzz/corpus/$target"); then
    echo "fuzz: $target found a failing input (see crash-* in $build)"
    status=1
  fi
  rm -rf "$scratch"
done
exit $status
