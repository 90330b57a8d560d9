#!/usr/bin/python3
"""Writes a long ruled bank statement as PDF, for the read worker's limits on a large PDF:
every page a table of 45 bookings under its header, drawn with ruling lines as banks draw
them. The canvas is drawn directly, so thousands of pages take seconds.

    make_statement.py OUT.pdf PAGES
"""
import sys

from reportlab.lib.pagesizes import A4
from reportlab.pdfgen import canvas

out, pages = sys.argv[1], int(sys.argv[2])
ROWS = 45
columns = [40, 110, 330, 430, 530]  # the ruling lines between and around the columns
header = ["Date", "Description", "Amount", "Balance"]
c = canvas.Canvas(out, pagesize=A4, pageCompression=1)
balance = 0.0
booking = 0
for page in range(pages):
    top = 790
    height = 16
    c.setFont("Helvetica-Bold", 12)
    c.drawString(40, 810, f"Account statement, page {page + 1} of {pages}")
    c.setLineWidth(0.5)
    bottom = top - height * (ROWS + 1)
    for x in columns:
        c.line(x, top, x, bottom)
    for r in range(ROWS + 2):
        c.line(columns[0], top - r * height, columns[-1], top - r * height)
    c.setFont("Helvetica", 9)
    for i, text in enumerate(header):
        c.drawString(columns[i] + 4, top - height + 5, text)
    for r in range(ROWS):
        booking += 1
        amount = ((booking * 7919) % 200000 - 100000) / 100
        balance += amount
        y = top - (r + 2) * height + 5
        cells = [f"2024-{booking % 12 + 1:02d}-{booking % 28 + 1:02d}",
                 f"Transfer {booking:07d} to customer {booking % 5000}",
                 f"{amount:.2f}", f"{balance:.2f}"]
        for i, text in enumerate(cells):
            c.drawString(columns[i] + 4, y, text)
    c.showPage()
c.save()
print(pages)
