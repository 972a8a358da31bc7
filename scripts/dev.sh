#!/usr/bin/env bash
# Set-up, build, run and test. README.md and .ci/run use these commands.
#   scripts/dev.sh setup   install what is missing (Debian packages)
#   scripts/dev.sh build   build the host, the module and the tests (sanitizers on)
#   scripts/dev.sh run     build, then run zelv on the example drawing and script
#   scripts/dev.sh check   build, then run the tests alone (ctest; arguments go to ctest, e.g. -L core)
#   scripts/dev.sh test    build, then run every test, the examples, a bounded fuzz run and the
#                          check that a module built without tests exports no test entry
#   scripts/dev.sh bench   build the benchmarks in Release and run them
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# Every build goes under one folder (KY_BUILD_DIR, build/ of the checkout by default): the main
# build in it, the other configurations in folders of their own inside it.
build=${KY_BUILD_DIR:-$root/build}
jobs=$(nproc)

packages=(build-essential cmake ninja-build pkg-config clang libclang-rt-dev googletest libgtest-dev
          libgmock-dev libbenchmark-dev libsimdjson-dev libpng-dev libeigen3-dev)

setup() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if ((${#missing[@]})); then
    echo "installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
  fi
}

build() {
  setup
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKY_SANITIZE=ON -DKY_WERROR=ON \
    >/dev/null
  cmake --build "$build" -j "$jobs"
}

# An example script runs on a new drawing, or on the drawing of the same name in examples/ when
# it is listed here; an example with a check is checked on what it wrote.
example_opens=(door)

# The door example edits block DOOR and saves the drawing as door-edited.dwg. Read back in a
# fresh zelv: DOOR holds its old content plus the scripted line and is dynamic, its graph holding
# the scripted linear parameter with its two grips; model space is unchanged, and the editor left
# no trace (no stash block, no recovery marker).
check_door() {
  local out=$1 census_in census_out
  census_in=$("$build/bin/zelv" --census "$root/examples/door.dwg")
  census_out=$("$build/bin/zelv" --census "$out/door-edited.dwg")
  # A block's header and content; an editor application with no data left (no marker), the
  # round-trip record a save leaves and an empty extension dictionary count as nothing.
  section() {
    awk -v head="block \"$1\"" '/^[^ ]/ { on = ($0 == head || index($0, head " ") == 1) } on' |
      sed -e 's/ xdata KYAUTHENVIRON \[\]//' \
        -e '/^  extension dictionary/s/ "KyDbDynamicBlockRoundTripPurgePreventer"//' \
        -e '/^  extension dictionary$/d'
  }
  local ok=1
  if [ "$(section '*Model_Space' <<<"$census_in")" != "$(section '*Model_Space' <<<"$census_out")" ]; then
    echo "door: model space changed"; ok=0
  fi
  local want got graph='^  (graph|node|connection) '
  want=$({ section DOOR <<<"$census_in"
           echo '  KyDbLine layer="0" from (0.1,0.5,0) to (0.3,0.5,0)'
           echo '  extension dictionary "ZELV_ENHANCEDBLOCK"'; } | LC_ALL=C sort)
  got=$(section DOOR <<<"$census_out" | grep -Ev "$graph" | LC_ALL=C sort)
  if [ "$want" != "$got" ]; then
    echo "door: block DOOR is not its old content plus the scripted line"
    diff <(echo "$want") <(echo "$got") || true
    ok=0
  fi
  # The graph in its own order: nodes by number, each grip after its parameter.
  want='  graph nodes 4
  node 1 KyDbBlockLinearParameter "Width" base (0,0,0) end (1,0,0) label "Distance1" offset -0.3 location start order 1 grips 2 chain no palette yes values none
  node 2 KyDbBlockGrip of 1 component 0
  node 3 KyDbBlockGrip of 1 component 1
  node 4 KyDbBlockStretchAction "Stretch" location (1.2,-0.3,0) selects [<KyDbPolyline layer="0" closed elevation 0 vertices (0,0) (0.1,0) (0.1,1) (0,1)>; <KyDbArc layer="0" center (0,0,0) radius 1 angles 0 1.570796>] frame [(0.9,-0.1) (1.2,1.2)] multiplier 1 angle offset 0 distance type 0
  connection 4 DeltaX <- 1 EndXDelta
  connection 4 DeltaY <- 1 EndYDelta'
  got=$(section DOOR <<<"$census_out" | grep -E "$graph")
  if [ "$want" != "$got" ]; then
    echo "door: block DOOR does not hold the scripted linear parameter and its stretch action"
    diff <(echo "$want") <(echo "$got") || true
    ok=0
  fi
  grep -qx 'anonymous blocks 0' <<<"$census_out" || { echo "door: a stash block is left"; ok=0; }
  if grep -q 'KYAUTHENVIRON \[[^]]*1005' <<<"$census_out"; then
    echo "door: a recovery marker is left"; ok=0
  fi
  ((ok)) && echo "door: checked $out/door-edited.dwg"
  ((ok))
}

run_examples() {
  local out name failed=0
  out=$(mktemp -d)
  for scr in "$root"/examples/*.scr; do
    [ -e "$scr" ] || continue
    name=$(basename "$scr" .scr)
    echo "== example $name.scr"
    local args=(--new)
    [[ " ${example_opens[*]} " == *" $name "* ]] && args=(--open "$root/examples/$name.dwg")
    (cd "$out" && "$build/bin/zelv" "${args[@]}" --script "$scr") || failed=1
    if declare -F "check_$name" >/dev/null; then "check_$name" "$out" || failed=1; fi
  done
  rm -rf "$out"
  return "$failed"
}

# A module built without tests has no test entry: configured apart with KY_TESTS off, only the
# module is built, and no name it exports may speak of tests.
no_test_exports() {
  local nb=${KY_NOTEST_BUILD_DIR:-$build/notests}
  cmake -S "$root" -B "$nb" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKY_TESTS=OFF -DKY_WERROR=ON \
    >/dev/null
  cmake --build "$nb" -j "$jobs" --target KyAuthEnviron
  local leaked
  leaked=$(nm -D --defined-only "$nb/bin/KyAuthEnviron.kyx" | awk '{ print $NF }' |
    grep -e Test -e kyAeTestControl || true)
  if [ -n "$leaked" ]; then
    echo "== the module built without tests exports test entries:"
    echo "$leaked"
    return 1
  fi
  echo "== the module built without tests exports no test entry"
}

run_tests() {
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
  (cd "$build" && ctest -j "$jobs" --output-on-failure "$@")
}

fuzz() {
  local fb=${KY_FUZZ_BUILD_DIR:-$build/fuzz-clang}
  CXX=clang++ cmake -S "$root" -B "$fb" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKY_FUZZ=ON \
    -DKY_TESTS=OFF -DKY_WERROR=ON >/dev/null
  cmake --build "$fb" -j "$jobs" --target fuzz_drawing_reader
  local corpus
  corpus=$(mktemp -d)
  cp "$root"/tests/fuzz/corpus/* "$corpus"/ 2>/dev/null || true
  echo "== fuzz run of the drawing-file reader (${KY_FUZZ_SECONDS:-60} s)"
  "$fb/bin/fuzz_drawing_reader" -max_total_time="${KY_FUZZ_SECONDS:-60}" -max_len=65536 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$fb/" "$corpus" 2>&1 | tail -n 12
  rm -rf "$corpus"
}

cmd=${1:-}
shift || true
case "$cmd" in
  setup) setup ;;
  build) build ;;
  run)
    build
    run_examples
    ;;
  check)
    build
    run_tests "$@"
    ;;
  test)
    build
    run_tests "$@"
    run_examples
    no_test_exports
    fuzz
    ;;
  bench)
    setup
    bb=${KY_BENCH_BUILD_DIR:-$build/bench-release}
    cmake -S "$root" -B "$bb" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKY_TESTS=OFF -DKY_BENCH=ON \
      >/dev/null
    cmake --build "$bb" -j "$jobs"
    for b in "$bb"/bin/bench_*; do "$b" "$@"; done
    ;;
  *)
    echo "usage: scripts/dev.sh setup|build|run|check|test|bench" >&2
    exit 2
    ;;
esac
