#!/usr/bin/env bash
# The one test command: installs what is missing, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh
# A test that hangs fails after ten minutes instead of holding the run; a crash in a widget test
# ends that test (Qt's test library would otherwise hand the process to a debugger for a stack
# dump).
(cd "${BUILD_DIR:-build}" && QT_QPA_PLATFORM=offscreen QTEST_DISABLE_STACK_DUMP=1 QTEST_DISABLE_CORE_DUMP=1 \
  ctest --output-on-failure --timeout 600 -j "$(nproc)")

# The Debian package made from this build, installed, run from /usr/bin, checked and purged
# (scripts/package-test.sh; needs root). CURVALON_PACKAGE_TESTS=0 skips this stage.
if [ "${CURVALON_PACKAGE_TESTS:-1}" != 0 ]; then
  bash scripts/package-test.sh
fi

# The tests of the passes over the observations (the fit, the formulas, the data) once more
# with their versions for any x86-64 processor, which CURVALON_BASELINE=1 makes the program take
# where the run above took the AVX2 versions; CliPasses in cli_tests compares the two bit for bit.
start=$(date +%s)
for t in core_support_tests core_regression_tests core_formula_tests core_data_tests; do
  CURVALON_BASELINE=1 "${BUILD_DIR:-build}/tests/$t" --gtest_brief=1
done
echo "baseline stage: $(($(date +%s) - start)) s"

# The tests that run the parallel CSV reader on one to eight threads, in a tree built with
# ThreadSanitizer (only their target): a data race stops the run. Address-space randomisation
# is off for them: a kernel that randomises more than this ThreadSanitizer expects leaves it no
# room for its shadow memory.
# CURVALON_THREAD_TESTS=0 skips it. On this project's two-core machine, with other builds
# running beside it, it took 16 minutes to build and 5.5 minutes to run.
if [ "${CURVALON_THREAD_TESTS:-1}" != 0 ]; then
  TSAN_DIR=${TSAN_BUILD_DIR:-build-tsan}
  start=$(date +%s)
  BUILD_DIR=$TSAN_DIR CURVALON_TARGETS=core_data_tests CURVALON_HARDENING=0 bash scripts/build.sh -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCURVALON_TSAN=ON -DCURVALON_GUI=OFF -DCURVALON_BENCH=OFF
  built=$(date +%s)
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 setarch "$(uname -m)" -R \
    "$TSAN_DIR/tests/core_data_tests" --gtest_filter='CsvRowReader.*' --gtest_brief=1
  echo "thread sanitizer stage: build $((built - start)) s, tests $(($(date +%s) - built)) s"
fi

# The core and CLI tests once more in a second tree built with AddressSanitizer and UBSan
# (no desktop program): out-of-bounds access, use after free, leaks and undefined behaviour in
# anything the tests reach stop the run. CURVALON_SANITIZE_TESTS=0 skips this stage.
if [ "${CURVALON_SANITIZE_TESTS:-1}" != 0 ]; then
  ASAN_DIR=${ASAN_BUILD_DIR:-build-asan}
  start=$(date +%s)
  BUILD_DIR=$ASAN_DIR CURVALON_HARDENING=0 bash scripts/build.sh -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCURVALON_SANITIZE=ON \
    -DCURVALON_GUI=OFF -DCURVALON_BENCH=OFF
  built=$(date +%s)
  # The sanitizer's frames are several times larger than the release build's: the derivative
  # tests of formulas nested thousands deep need more than the default 8 MB of stack there.
  (cd "$ASAN_DIR" && ulimit -s 262144 &&
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --output-on-failure --timeout 600 -j "$(nproc)")
  echo "sanitizer stage: build $((built - start)) s, tests $(($(date +%s) - built)) s"
fi
