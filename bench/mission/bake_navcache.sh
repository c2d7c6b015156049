#!/bin/sh
# Bakes the nav meshes of the shipped missions into content/navcache, which the game reads
# (never writes) before building a mesh. Run it after changing a scene's static geometry or
# the nav build; a mesh that no longer matches its scene is simply rebuilt at load (slower),
# and the game logs "no shipped mesh for this geometry".
set -e
BIN="${1:-build/app/holdfast}"
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
OUT="$ROOT/content/navcache"
SCRATCH="$(mktemp -d)"
trap 'rm -rf "$SCRATCH"' EXIT
mkdir -p "$OUT"
rm -f "$OUT"/navmesh-*.bin  # every mesh is built afresh, not read back from here
for ml in "0 0" "0 1" "0 2" "1 0" "2 0" "3 0"; do
    set -- $ml
    HOLDFAST_CONTENT="$ROOT/content" "$BIN" --headless --mode "$1" --level "$2" --kill-all-after 20 \
        --max-seconds 1 --data-dir "$SCRATCH" >/dev/null 2>&1 || true
done
cp "$SCRATCH"/navmesh/navmesh-*.bin "$OUT"/
chmod 644 "$OUT"/navmesh-*.bin
ls -l "$OUT"
