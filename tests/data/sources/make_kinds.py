#!/usr/bin/python3
# kinds.xlsx: several sheets, dates and times, booleans, an error value, long numbers, a used
# range that does not start at A1, styles and merged cells (which a write must keep). This
# writer stores every text as an inline string (values.xlsx from make_calc.sh has shared ones).
# Run by hand with Debian's python3-openpyxl; the tests only read the result.
import datetime, os
from openpyxl import Workbook
from openpyxl.styles import Font, PatternFill

here = os.path.dirname(os.path.abspath(__file__))
wb = Workbook()
ws = wb.active
ws.title = "data"
ws.append(["x", "y", "when", "flag", "err", "text"])
ws.append([1, 2.5, datetime.date(2024, 3, 15), True, "=1/0", "INLINE"])
ws.append([2, 3.14159265358979, datetime.datetime(2024, 3, 15, 10, 30, 0), False, "=NA()", "plain"])
ws.append([3, 1234567890, datetime.time(10, 30, 0), None, None, "12345678901.5"])
ws.append([4, -0.000123456789, None, None, None, "  spaced  "])
# Error cells with their cached values, as a spreadsheet program leaves them.
ws["E2"].value = "#DIV/0!"
ws["E2"].data_type = "e"
ws["E3"].value = "#N/A"
ws["E3"].data_type = "e"
ws["A1"].font = Font(bold=True, color="FF0000")

second = wb.create_sheet("Second")
second["A1"] = "keep me"
second["B2"] = 42
second["B2"].fill = PatternFill("solid", fgColor="FFFF00")
second.merge_cells("A4:C4")
second["A4"] = "merged"
second.column_dimensions["A"].width = 30

wb.create_sheet("空")

off = wb.create_sheet("Offset")
off["C3"] = "top-left"
off["D3"] = 1
off["C5"] = 2
off["E4"] = "右下"

wb.save(os.path.join(here, "kinds.xlsx"))
