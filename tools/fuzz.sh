#!/usr/bin/env bash
# Builds the libFuzzer targets (clang++, AddressSanitizer + UBSan) into build-fuzz/ and runs
# each for a time or a number of executions, one after another at the lowest priority, then
# prints executions and findings per target.
#
#   tools/fuzz.sh [-t SECONDS | -r RUNS] [-p PARALLEL] [target ...]
#
# Working corpora grow in build-fuzz/corpus/<target> (seeded from fuzz/corpus/<target>);
# crashing, leaking, slow or memory-hungry inputs land in build-fuzz/findings/<target>/.
# A target stops at its first finding; the report says which file to look at.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
# Readers that need a file name get one in a scratch folder: keep it in memory when possible.
if [ -z "${TMPDIR:-}" ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
BUILD=${FUZZ_BUILD_DIR:-build-fuzz}
SECONDS_PER=60
RUNS=""
PARALLEL=1
while getopts "t:r:p:" opt; do
  case $opt in
    t) SECONDS_PER=$OPTARG ;;
    r) RUNS=$OPTARG ;;
    p) PARALLEL=$OPTARG ;;
    *) echo "usage: $0 [-t SECONDS | -r RUNS] [-p PARALLEL] [target ...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
ALL=(fuzz_formula fuzz_derive fuzz_csv fuzz_sdf fuzz_tsd fuzz_xlsx fuzz_xls fuzz_ini fuzz_equation fuzz_levels fuzz_settings)

TARGETS=("$@")
[ ${#TARGETS[@]} -gt 0 ] || TARGETS=("${ALL[@]}")

# clang, then the libFuzzer runtime of the version Debian's clang is.
bash scripts/deps.sh clang
bash scripts/deps.sh "libclang-rt-$(clang -dumpversion | cut -d. -f1)-dev"
GEN=()
command -v ninja >/dev/null && GEN=(-G Ninja)
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$BUILD" "${GEN[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCURVALON_FUZZ=ON -DCURVALON_GUI=OFF -DCURVALON_TESTS=OFF -DCURVALON_BENCH=OFF >/dev/null
fi
nice -n 19 cmake --build "$BUILD" -j 2 --target "${TARGETS[@]}"

# The longest input each target is given: enough for its formats, small enough to stay fast.
max_len() {
  case $1 in
    fuzz_formula) echo 512 ;;
    # Deep nestings are what makes derivatives long.
    fuzz_derive) echo 4096 ;;
    fuzz_xlsx) echo 65536 ;;
    fuzz_xls | fuzz_csv | fuzz_sdf) echo 16384 ;;
    *) echo 4096 ;;
  esac
}

# The largest single allocation an input may cause. An input of a few kilobytes never justifies
# 64 MB, with one exception: an .xls of any size may declare a sheet of up to 16.7 million cells
# (its dimension record, as sparse workbooks do), and the system .xls reader allocates the
# declared cell array in one piece, bounded by its own limit of 256 MB, inside the child process
# the program runs it in.
malloc_limit() {
  case $1 in
    fuzz_xls) echo 288 ;;
    *) echo 64 ;;
  esac
}

run_one() {
  local t=$1
  local corpus=$BUILD/corpus/$t findings=$BUILD/findings/$t log=$BUILD/logs/$t.log
  mkdir -p "$corpus" "$findings" "$BUILD/logs"
  touch "$BUILD/logs/$t.start"
  [ -d "fuzz/corpus/$t" ] && cp -n fuzz/corpus/"$t"/* "$corpus"/ 2>/dev/null || true
  local limit=(-max_total_time="$SECONDS_PER")
  [ -n "$RUNS" ] && limit=(-runs="$RUNS")
  (cd "$findings" && nice -n 19 "$ROOT/$BUILD/fuzz/$t" -rss_limit_mb=1536 -malloc_limit_mb="$(malloc_limit "$t")" -timeout=20 \
      -max_len="$(max_len "$t")" -print_final_stats=1 "${limit[@]}" \
      -artifact_prefix="$ROOT/$findings/" "$ROOT/$corpus" >"$ROOT/$log" 2>&1) || true
}

running=0
for t in "${TARGETS[@]}"; do
  run_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$PARALLEL" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait || true

printf '%-16s %14s %10s %8s  %s\n' target executions exec/s corpus findings
for t in "${TARGETS[@]}"; do
  log=$BUILD/logs/$t.log
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" 2>/dev/null | grep -o '[0-9]*$' || echo "?")
  rate=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" 2>/dev/null | grep -o '[0-9]*$' || echo "?")
  n=$(find "$BUILD/corpus/$t" -type f | wc -l)
  found=$(find "$BUILD/findings/$t" -type f -newer "$BUILD/logs/$t.start" 2>/dev/null | wc -l)
  first=$(grep -m1 -E '^==[0-9]+==ERROR|invariant failed|runtime error|Deadly signal|out-of-memory|malloc\(' "$log" 2>/dev/null || true)
  printf '%-16s %14s %10s %8s  %s %s\n' "$t" "$execs" "$rate" "$n" "$found" "$first"
done
