#!/usr/bin/env bash
# Runs one script test: script-test.sh <zelv> <file.scr>
# The script runs in a fresh temporary folder (so the files it saves land there) with
# `zelv --new --script file.scr`; its standard output must equal file.expected beside it.
# An optional file.answers beside it is passed as --answers.
set -uo pipefail
if [ $# -ne 2 ]; then
  echo "usage: script-test.sh <zelv> <file.scr>" >&2
  exit 2
fi
zelv=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
scr=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
expected=${scr%.scr}.expected
answers=${scr%.scr}.answers
if [ ! -x "$zelv" ]; then
  echo "script-test: no program at $1" >&2
  exit 2
fi
if [ ! -f "$expected" ]; then
  echo "script-test: no expected transcript $expected" >&2
  exit 2
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
args=(--new --script "$scr")
[ -f "$answers" ] && args+=(--answers "$answers")
(cd "$work" && "$zelv" "${args[@]}") >"$work/.stdout" 2>"$work/.stderr"
rc=$?
status=0
if ! diff -u --label expected --label actual "$expected" "$work/.stdout"; then
  echo "script-test: $(basename "$scr"): transcript differs" >&2
  status=1
fi
if [ $rc -ne 0 ]; then
  echo "script-test: $(basename "$scr"): zelv exited with $rc" >&2
  status=1
fi
if [ $status -ne 0 ] && [ -s "$work/.stderr" ]; then
  echo "--- standard error:" >&2
  cat "$work/.stderr" >&2
fi
exit $status
