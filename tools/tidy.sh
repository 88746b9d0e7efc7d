#!/usr/bin/env bash
# Static analysis of core/ and cli/ with clang-tidy and the checks chosen in .clang-tidy (the
# reasons for each choice are there), reading the compile commands of build/.
#
#   tools/tidy.sh                 every source of core/ and cli/
#   tools/tidy.sh --changed [REF] the sources of core/ and cli/ changed against REF (main)
#   tools/tidy.sh FILE ...        these files
#
# Runs at low priority, TIDY_JOBS (1) files at a time; prints each finding and a count, exit
# status 1 when there is one. A whole run takes about ten minutes of one core: --changed is the
# habit.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD_DIR:-build}
JOBS=${TIDY_JOBS:-1}
TIDY=${CLANG_TIDY:-clang-tidy}
if [ ! -f "$BUILD/compile_commands.json" ]; then
  echo "tidy.sh: no $BUILD/compile_commands.json; configure first (scripts/build.sh)" >&2
  exit 2
fi
command -v "$TIDY" >/dev/null || { echo "tidy.sh: $TIDY not found (apt-get install clang-tidy)" >&2; exit 2; }

if [ "${1:-}" = --changed ]; then
  mapfile -t files < <(git diff --name-only --diff-filter=d "${2:-main}" -- 'core/*.cpp' 'cli/*.cpp')
elif [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files 'core/*.cpp' 'cli/*.cpp')
fi
if [ ${#files[@]} -eq 0 ]; then
  echo "tidy.sh: no sources to check"
  exit 0
fi

out=$(mktemp)
trap 'rm -f "$out"' EXIT
# Each file on its own, so that one file's compile error does not hide the others' findings;
# headers of core/ and cli/ are checked through the sources that include them.
# The compile commands are GCC's: options clang does not know are no findings.
printf '%s\n' "${files[@]}" |
  nice -n 10 xargs -P "$JOBS" -I{} sh -c \
    '"$0" -p "$1" --quiet --extra-arg=-Wno-unknown-warning-option "$2" 2>/dev/null || true' "$TIDY" "$BUILD" {} >"$out"
# A header's finding is reported by every source including it: once is enough.
findings=$(grep -E '^[^ ]+:[0-9]+:[0-9]+: (warning|error):' "$out" | sort -u || true)
if [ -z "$findings" ]; then
  echo "tidy.sh: ${#files[@]} files, no findings"
  exit 0
fi
# The finding with its source line and caret, as clang-tidy printed it (first occurrence).
while IFS= read -r f; do
  grep -F -A2 -m1 -- "$f" "$out"
done <<<"$findings"
echo "tidy.sh: ${#files[@]} files, $(wc -l <<<"$findings") findings"
exit 1
