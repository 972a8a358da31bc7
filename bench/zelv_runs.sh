#!/usr/bin/env bash
# Whole-process runs of zelv, timed and measured by the system (/usr/bin/time -v), from a
# Release build (KY_BUILD_DIR, default build-rel):
#   bench/zelv_runs.sh lines N        a script of N LINE commands, then SAVEAS of the drawing
#   bench/zelv_runs.sh edit-cycle N   -BEDIT, BSAVE and BCLOSE of a block of N entities, beside
#                                     opening the same drawing and doing nothing
# Each run prints its wall time (s) and peak resident memory (KiB).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KY_BUILD_DIR:-$root/build-rel}
zelv=$build/bin/zelv
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

measure() {
  local what=$1
  shift
  /usr/bin/time -v "$@" >"$work/out" 2>"$work/time" || {
    echo "$what: zelv failed"; tail -5 "$work/out"; return 1; }
  local wall rss
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0;
                       for (i = 1; i <= n; i++) s = s * 60 + t[i]; print s }' "$work/time")
  rss=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time")
  echo "$what: wall ${wall} s, peak ${rss} KiB"
}

case ${1:-} in
  lines)
    n=${2:?number of lines}
    awk -v n="$n" 'BEGIN { for (i = 0; i < n; i++)
                             printf "LINE %d,%d @1,0.5 \n", i % 1000, int(i / 1000) }' \
      >"$work/lines.scr"
    echo "SAVEAS $work/lines.dwg" >>"$work/lines.scr"
    measure "lines $n" "$zelv" --new --script "$work/lines.scr"
    grep -q "Saved" "$work/out" || { echo "lines $n: the drawing was not saved"; exit 1; }
    ;;
  edit-cycle)
    n=${2:?number of entities}
    "$build/bin/bench_undo" --write-drawing "$work/block.dwg" "$n"
    printf '' >"$work/none.scr"
    printf -- '-BEDIT B\nBSAVE\nBCLOSE\n' >"$work/cycle.scr"
    measure "open $n" "$zelv" --open "$work/block.dwg" --script "$work/none.scr"
    measure "edit cycle $n" "$zelv" --open "$work/block.dwg" --script "$work/cycle.scr"
    ;;
  *)
    echo "usage: bench/zelv_runs.sh lines N | edit-cycle N" >&2
    exit 2
    ;;
esac
