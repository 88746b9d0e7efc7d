#!/bin/sh
# Rebuilds the example settings files (examples/*/*.crft) with the program's own writer.
# Usage: tools/make_example_settings.sh [BUILD_DIR]   (default: build; curvalon_core must be built)
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
c++ -std=c++20 -O1 -I"$here/core" "$here/tools/make_example_settings.cpp" "$build/core/libcurvalon_core.a" \
    $(pkg-config --libs libzip pugixml freexl) -o "$out/make_example_settings"
"$out/make_example_settings" "$here/examples"
