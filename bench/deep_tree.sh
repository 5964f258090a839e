#!/usr/bin/env bash
# Measures how a sealed decrypt's time grows with a tree's depth: one file below 150 folders and
# one below 1,500 (each folder its own entry). A walk that starts again from the output folder
# for every entry grows with the square of the depth or worse; one that holds the folders open
# grows with it. Not a test: run it by hand (docs/performance.md says what to expect).
#
# Usage: bench/deep_tree.sh [DEPTH...]     (default 150 1500)
#   TVX=path/to/tvx                         another build (default build/release/cli/tvx)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
tvx=${TVX:-$root/build/release/cli/tvx}
[[ -x $tvx ]] || { echo "missing $tvx (scripts/build.sh release)" >&2; exit 1; }
depths=("$@")
[[ ${#depths[@]} -gt 0 ]] || depths=(150 1500)

work=$(mktemp -d "${TMPDIR:-/tmp}/tvx-deep.XXXXXX")
trap 'rm -rf "$work"' EXIT
export TVX_PASSWORD=bench-password

printf '%8s %12s\n' depth decrypt_s
for depth in "${depths[@]}"; do
  tree=$work/tree$depth
  mkdir -p "$tree"
  # The folders are made one level at a time: the whole path is longer than one call takes.
  (cd "$tree" && for ((i = 0; i < depth; i++)); do mkdir d && cd d; done && echo deep >file.txt)
  (cd "$work" && "$tvx" encrypt --format sealed --kdf-cost 1,8 -q -o "deep$depth.code" "tree$depth")
  mkdir "$work/out$depth"
  start=$(date +%s.%N)
  "$tvx" decrypt -q -C "$work/out$depth" "$work/deep$depth.code"
  end=$(date +%s.%N)
  printf '%8d %12.2f\n' "$depth" "$(echo "$end - $start" | bc)"
  rm -rf "$work/out$depth" "$tree"
done
