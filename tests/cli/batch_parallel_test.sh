#!/usr/bin/env bash
# The README's recipe for more than one machine: the same fit run per file under GNU parallel
# (as a batch scheduler's array job would run it) gives, line for line, the JSON Lines of the
# one command over all the files.
# Usage: batch_parallel_test.sh PATH/TO/curvalon-cli
set -euo pipefail
cli=$1
command -v parallel >/dev/null || { echo "GNU parallel is not installed (scripts/deps.sh installs it)" >&2; exit 1; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# 200 small files: logistic curves of 12 points, each with its own height and a wobble.
for i in $(seq 1 200); do
  awk -v k="$i" 'BEGIN { print "x,y"; for (j = 0; j < 12; j++) {
      y = (10 + k / 50) / (1 + exp(3 - 0.8 * j)) + 0.05 * sin(k * 7 + j * 3.1); printf "%d,%.6f\n", j, y } }' \
    >"$dir/f$(printf %03d "$i").csv"
done
fit=(--y 2 --x 1 --model 2 --init auto --json)
status=0
"$cli" fit "$dir"/f*.csv "${fit[@]}" >"$dir/one.jsonl" 2>"$dir/one.err" || status=$?
printf '%s\n' "$dir"/f*.csv | parallel --will-cite -k "$cli" fit {} "${fit[@]}" --jobs 1 >"$dir/each.jsonl" 2>/dev/null ||
  status=$?
[ "$status" -eq 0 ] || { echo "a fit did not converge" >&2; tail -3 "$dir/one.err" >&2; exit 1; }
[ "$(wc -l <"$dir/one.jsonl")" -eq 200 ] || { echo "expected 200 lines" >&2; exit 1; }
cmp "$dir/one.jsonl" "$dir/each.jsonl"
echo "200 data sets: the one command and GNU parallel agree"
