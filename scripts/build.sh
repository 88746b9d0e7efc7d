#!/usr/bin/env bash
# Configures and builds everything into build/ (one build serves the program, the tests and the benchmarks).
#
# The build uses Debian's hardening flags (dpkg-buildflags with hardening=+all: stack protector,
# _FORTIFY_SOURCE, format checks, full RELRO and immediate binding), the flags the Debian package is
# built with, so that scripts/package.sh packs this very build instead of compiling it again.
# Debian's -g -O2 are left out (the Release build's -O3 decides; no debug information), and so is
# the path remapping of reproducible builds. CURVALON_HARDENING=0 configures without them (the
# sanitizer build).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
GEN=()
command -v ninja >/dev/null && GEN=(-G Ninja)
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
  FLAGS=()
  if [ "${CURVALON_HARDENING:-1}" != 0 ] && command -v dpkg-buildflags >/dev/null; then
    flag() {
      DEB_BUILD_MAINT_OPTIONS="hardening=+all reproducible=-fixfilepath,-fixdebugpath" \
        DEB_CFLAGS_MAINT_STRIP="-g -O2" DEB_CXXFLAGS_MAINT_STRIP="-g -O2" dpkg-buildflags --get "$1"
    }
    FLAGS=(-DCMAKE_C_FLAGS="$(flag CPPFLAGS) $(flag CFLAGS)" -DCMAKE_CXX_FLAGS="$(flag CPPFLAGS) $(flag CXXFLAGS)"
           -DCMAKE_EXE_LINKER_FLAGS="$(flag LDFLAGS)" -DCMAKE_SHARED_LINKER_FLAGS="$(flag LDFLAGS)")
  fi
  cmake -S . -B "$BUILD_DIR" "${GEN[@]}" -DCMAKE_BUILD_TYPE=Release "${FLAGS[@]}" "$@"
elif [ $# -gt 0 ]; then
  # A tree configured before keeps its flags; options given now (-DCURVALON_WERROR=ON, say) still
  # take effect.
  cmake -S . -B "$BUILD_DIR" "$@"
fi
# CURVALON_TARGETS names the targets to build when not all are wanted (the package needs only the
# programs and their files).
cmake --build "$BUILD_DIR" -j "$(nproc)" ${CURVALON_TARGETS:+--target $CURVALON_TARGETS}
