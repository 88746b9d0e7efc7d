#!/bin/sh
# Turns values.csv into values.xlsx and values.xls with the spreadsheet program's converter
# (run by hand; the tests only read the results). The CSV is read as UTF-8, comma-separated.
set -e
cd "$(dirname "$0")"
for fmt in xlsx xls; do
  soffice --headless --infilter="CSV:44,34,76,1" --convert-to "$fmt" --outdir . values.csv
done
# The several-sheet workbook from make_kinds.py in the old binary format as well.
soffice --headless --convert-to xls --outdir . kinds.xlsx
