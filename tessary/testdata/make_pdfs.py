#!/usr/bin/python3
"""Writes the PDF statements of the reader's tests into the folder given as argument."""
import io
import os
import sys

from reportlab.lib import colors
from reportlab.lib.pagesizes import A4
from reportlab.lib.utils import ImageReader
from reportlab.pdfgen import canvas
from reportlab.platypus import SimpleDocTemplate, Table, TableStyle, Paragraph, Spacer
from reportlab.lib.styles import getSampleStyleSheet

out = sys.argv[1]
# With a second argument, only the ruled statement, of about that many pages.
pages = int(sys.argv[2]) if len(sys.argv) > 2 else None


def path(name):
    return os.path.join(out, name)


def ruled(name, rows_per_page, pages):
    """A statement table with ruling lines, continued over several pages, its header
    repeated on each."""
    doc = SimpleDocTemplate(path(name), pagesize=A4)
    data = [["Date", "Reference", "Amount"]]
    for i in range(rows_per_page * pages):
        data.append([f"2024-01-{i % 28 + 1:02d}", f"REF {i + 1}", f"{(i + 1) * 10.5:.2f}"])
    table = Table(data, repeatRows=1, colWidths=[100, 200, 100])
    table.setStyle(TableStyle([("GRID", (0, 0), (-1, -1), 0.5, colors.black)]))
    story = [Paragraph("Account statement", getSampleStyleSheet()["Title"]), table]
    doc.build(story)
    return doc.page


def spaced(name):
    """A statement laid out with spaces only: no lines, columns far apart."""
    c = canvas.Canvas(path(name), pagesize=A4)
    c.setFont("Courier", 10)
    lines = ["Bank of Nowhere Statement", "",
             "Date        Description          Amount",
             "2024-02-01  Coffee shop          -3.50",
             "2024-02-02  Salary February      2500.00"]
    y = 800
    for line in lines:
        c.drawString(50, y, line)
        y -= 14
    c.showPage()
    c.save()


def scan_image():
    """A grey picture standing in for a scanned page."""
    from PIL import Image
    buffer = io.BytesIO()
    Image.new("L", (60, 80), 200).save(buffer, format="PNG")
    buffer.seek(0)
    return ImageReader(buffer)


def scanned(name, with_text_page):
    c = canvas.Canvas(path(name), pagesize=A4)
    w, h = A4
    c.drawImage(scan_image(), 0, 0, width=w, height=h)
    c.showPage()
    if with_text_page:
        c.setFont("Helvetica", 10)
        for y, left, right in ((800, "Date", "Amount"), (786, "2024-03-01", "7.00")):
            c.drawString(50, y, left)
            c.drawString(200, y, right)
        c.showPage()
    c.save()


if pages:
    print(ruled("statement.pdf", 37, pages))
    sys.exit(0)
ruled("ruled.pdf", 40, 3)
spaced("spaced.pdf")
scanned("scan_and_text.pdf", True)
scanned("only_scans.pdf", False)
with open(path("ruled.pdf"), "rb") as f:
    data = f.read()
with open(path("damaged.pdf"), "wb") as f:
    f.write(b"%PDF-1.4\n" + b"\x00garbage" * 50)
with open(path("truncated.pdf"), "wb") as f:
    f.write(data[: len(data) // 3])
