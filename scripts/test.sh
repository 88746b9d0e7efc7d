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

# The core and CLI tests once more in a second tree built with AddressSanitizer and UBSan
# (no desktop program): out-of-bounds access, use after free, leaks and undefined behaviour in
# anything the tests reach stop the run. CURVALON_SANITIZE_TESTS=0 skips this stage.
if [ "${CURVALON_SANITIZE_TESTS:-1}" != 0 ]; then
  ASAN_DIR=${ASAN_BUILD_DIR:-build-asan}
  start=$(date +%s)
  BUILD_DIR=$ASAN_DIR CURVALON_HARDENING=0 bash scripts/build.sh -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCURVALON_SANITIZE=ON \
    -DCURVALON_GUI=OFF -DCURVALON_BENCH=OFF
  built=$(date +%s)
  (cd "$ASAN_DIR" &&
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --output-on-failure --timeout 600 -j "$(nproc)")
  echo "sanitizer stage: build $((built - start)) s, tests $(($(date +%s) - built)) s"
fi
