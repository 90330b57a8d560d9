#!/usr/bin/python3
"""Reads every cell of a workbook with openpyxl in read-only mode, as the independent
yardstick of the spreadsheet benchmark. Prints the number of cells read."""
import sys

import openpyxl

wb = openpyxl.load_workbook(sys.argv[1], read_only=True, data_only=True)
cells = 0
for ws in wb.worksheets:
    for row in ws.iter_rows(values_only=True):
        for value in row:
            if value is not None:
                cells += 1
print(cells)
