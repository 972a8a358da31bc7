#!/usr/bin/env bash
# Set-up, build, run and test. README.md and .ci/run use these commands.
#   scripts/dev.sh setup   install what is missing (Debian packages)
#   scripts/dev.sh build   build the host, the module and the tests (sanitizers on)
#   scripts/dev.sh run     build, then run zelv on the example drawing and script
#   scripts/dev.sh test    build, then run every test, the examples and a bounded fuzz run
#   scripts/dev.sh bench   build the benchmarks in Release and run them
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KY_BUILD_DIR:-$root/build}
jobs=$(nproc)

packages=(build-essential cmake ninja-build pkg-config clang libclang-rt-dev googletest libgtest-dev
          libgmock-dev libbenchmark-dev libsimdjson-dev libpng-dev)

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

run_examples() {
  local out
  out=$(mktemp -d)
  for scr in "$root"/examples/*.scr; do
    [ -e "$scr" ] || continue
    echo "== example $(basename "$scr")"
    (cd "$out" && "$build/bin/zelv" --new --script "$scr")
  done
  rm -rf "$out"
}

fuzz() {
  local fb=${KY_FUZZ_BUILD_DIR:-$root/build-fuzz}
  CXX=clang++ cmake -S "$root" -B "$fb" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKY_FUZZ=ON \
    -DKY_TESTS=OFF -DKY_WERROR=ON >/dev/null
  cmake --build "$fb" -j "$jobs" --target fuzz_drawing_reader
  local corpus
  corpus=$(mktemp -d)
  cp "$root"/tests/fuzz/corpus/* "$corpus"/ 2>/dev/null || true
  echo "== fuzz run of the drawing-file reader (${KY_FUZZ_SECONDS:-60} s)"
  "$fb/bin/fuzz_drawing_reader" -max_total_time="${KY_FUZZ_SECONDS:-60}" -max_len=65536 \
    -rss_limit_mb=2048 -print_final_stats=1 "$corpus" 2>&1 | tail -n 12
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
  test)
    build
    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
    (cd "$build" && ctest -j "$jobs" --output-on-failure "$@")
    run_examples
    fuzz
    ;;
  bench)
    setup
    cmake -S "$root" -B "$root/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKY_TESTS=OFF \
      -DKY_BENCH=ON >/dev/null
    cmake --build "$root/build-bench" -j "$jobs"
    for b in "$root"/build-bench/bin/bench_*; do "$b" "$@"; done
    ;;
  *)
    echo "usage: scripts/dev.sh setup|build|run|test|bench" >&2
    exit 2
    ;;
esac
