#!/usr/bin/python3
"""Writes the workbook fixtures of the workbook tests into the folder given as argument:
ordinary workbooks through openpyxl, and hostile ones as raw zip archives, so that each
shows exactly one thing a reader must refuse."""
import datetime
import os
import sys
import zipfile

import openpyxl

out = sys.argv[1]


def path(name):
    return os.path.join(out, name)


def ordinary():
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Payouts"
    ws.append(["Payout report November"])
    ws.append([])
    ws.append(["Order ID", "Amount", "Paid", "Booked", "At", "Time", "Tiny", "Sum"])
    ws.append(["A-1", 12.0, True, datetime.date(2024, 3, 1), datetime.datetime(2024, 3, 1, 13, 5, 7),
               datetime.time(9, 30), 1e-7, "=0.1+0.2"])
    ws.append(["A-2", 1234.5, False, datetime.date(2024, 2, 29),
               datetime.datetime(2024, 3, 1, 13, 5, 7, 250000), datetime.time(23, 59, 59), -0.5, "=1+1"])
    ws["H4"].value = "=0.1+0.2"
    wb.save(path("ordinary.xlsx"))
    # openpyxl stores no results for formulas: the reader counts them as blank. A copy
    # with cached results is written by hand below.
    wb.save(path("macro.xlsm"))


def sheets():
    wb = openpyxl.Workbook()
    visible = wb.active
    visible.title = "Summary"
    visible.append(["Key", "Total"])
    visible.append(["x", 1])
    draft = wb.create_sheet("Draft")
    draft.sheet_state = "hidden"
    draft.append(["Key", "Total"])
    for i in range(10):
        draft.append([f"k{i}", i])
    wb.create_sheet("Empty")
    wb.save(path("hidden_more.xlsx"))

    wb = openpyxl.Workbook()
    wb.active.title = "Cover"
    lookup = wb.create_sheet("Lookup")
    lookup.sheet_state = "hidden"
    lookup.append(["Code", "Name"])
    lookup.append(["DE", "Germany"])
    wb.save(path("only_hidden.xlsx"))

    wb = openpyxl.Workbook()
    wb.epoch = openpyxl.utils.datetime.CALENDAR_MAC_1904
    ws = wb.active
    ws.append(["When", "What"])
    ws.append([datetime.date(2024, 3, 1), "mac"])
    wb.save(path("dates1904.xlsx"))


# --- raw workbooks -------------------------------------------------------------------

CONTENT_TYPES = """<?xml version="1.0" encoding="UTF-8"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>
<Default Extension="xml" ContentType="application/xml"/>
<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>
<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>
<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>
</Types>"""
ROOT_RELS = """<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>
</Relationships>"""
WORKBOOK = """<?xml version="1.0" encoding="UTF-8"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
<sheets><sheet name="Data" sheetId="1" r:id="rId1"/></sheets></workbook>"""
WORKBOOK_RELS = """<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>
<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>
</Relationships>"""
NS = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
SST = f'<?xml version="1.0" encoding="UTF-8"?><sst {NS}><si><t>Key</t></si><si><t>Amount</t></si><si><r><t>k</t></r><r><t>1</t></r><rPh><t>x</t></rPh></si></sst>'
HEADER_ROW = '<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c></row>'


def sheet_xml(rows, before=""):
    return f'<?xml version="1.0" encoding="UTF-8"?><worksheet {NS}>{before}<sheetData>{rows}</sheetData></worksheet>'


def raw(name, sheet, sst=SST, extra=(), stored=False):
    with zipfile.ZipFile(path(name), "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", CONTENT_TYPES)
        z.writestr("_rels/.rels", ROOT_RELS)
        z.writestr("xl/workbook.xml", WORKBOOK)
        z.writestr("xl/_rels/workbook.xml.rels", WORKBOOK_RELS)
        method = zipfile.ZIP_STORED if stored else zipfile.ZIP_DEFLATED
        z.writestr("xl/sharedStrings.xml", sst, compress_type=method)
        z.writestr("xl/worksheets/sheet1.xml", sheet, compress_type=method)
        for part, data in extra:
            z.writestr(part, data)


def raw_workbooks():
    cached = (HEADER_ROW +
              '<row r="2"><c r="A2" t="s"><v>2</v></c><c r="B2"><f>0.1+0.2</f><v>0.30000000000000004</v></c></row>'
              '<row r="3"><c r="A3" t="inlineStr"><is><t>inline</t></is></c><c r="B3"><f>1/0</f></c></row>'
              '<row r="4"><c r="A4" t="str"><f>""</f><v></v></c><c r="B4" t="e"><f>1/0</f><v>#DIV/0!</v></c></row>'
              '<row r="5"><c r="A5" t="b"><v>1</v></c><c r="B5"><v>12345678901234567890</v></c></row>'
              '<row r="6"><c r="A6" t="str"><f>A1</f></c><c r="B6"><v>1E-7</v></c></row>')
    raw("formulas.xlsx", sheet_xml(cached))

    nested = "<x>" * 101 + "</x>" * 101
    raw("deep.xlsx", sheet_xml(HEADER_ROW, before=nested))
    raw("doctype.xlsx", '<?xml version="1.0"?><!DOCTYPE worksheet [<!ENTITY a "b">]>' + sheet_xml(HEADER_ROW)[len('<?xml version="1.0" encoding="UTF-8"?>'):])
    raw("beyond_xfd.xlsx", sheet_xml(HEADER_ROW + '<row r="2"><c r="XFE2"><v>1</v></c></row>'))
    raw("beyond_row.xlsx", sheet_xml(HEADER_ROW + '<row r="1048577"><c r="A1048577"><v>1</v></c></row>'))
    raw("row_in_row.xlsx", sheet_xml('<row r="1"><row r="2"/></row>'))
    raw("padding.xlsx", sheet_xml(HEADER_ROW + '<row r="1000000"><c r="A1000000"><v>1</v></c></row>',
                                  before='<dimension ref="A1:XFD1000000"/>'))
    raw("skipped_rows.xlsx", sheet_xml(HEADER_ROW + '<row r="300000"><c r="A300000"><v>1</v></c></row>',
                                       before='<dimension ref="A1:CV300000"/>'))
    raw("stall.xlsx", sheet_xml(HEADER_ROW, before='<x a="' + "y" * 90000 + '"/>'))
    raw("utf32.xlsx", sheet_xml(HEADER_ROW), extra=[("xl/other.xml", "<\0\0\0x\0\0\0>\0\0\0")])
    # What the reader's quick scanner leaves to expat: a reference it does not resolve,
    # after rows it has read already, and a sheet in UTF-16.
    handoff = (HEADER_ROW +
               '<row r="2"><c r="A2" t="inlineStr"><is><t>a &amp; b\r\nc</t></is></c><c r="B2"><v>1</v></c></row>'
               '<row r="3"><c r="A3" t="inlineStr"><is><t>&#x0000000041;</t></is></c><c r="B3"><v>2</v></c></row>'
               '<row r="4"><c r="A4" t="inlineStr"><is><t>z</t></is></c><c r="B4"><v>3</v></c></row>')
    raw("scanner_handoff.xlsx", sheet_xml(handoff))
    raw("utf16.xlsx", sheet_xml(HEADER_ROW + '<row r="2"><c r="A2" t="inlineStr"><is><t>\u00e9</t></is></c></row>')
        .replace('encoding="UTF-8"', 'encoding="UTF-16"').encode("utf-16"))
    raw("unclosed.xlsx", sheet_xml(HEADER_ROW)[:-len("</worksheet>")])
    raw("damaged_xml.xlsx", sheet_xml(HEADER_ROW + '<row r="2"><c r="A2"><v>1</v></row>'))
    # A part of 20 MiB of zeros squeezed far beyond 250 times, and a 10 MiB one as tight.
    raw("bomb.xlsx", sheet_xml(HEADER_ROW), extra=[("xl/media/blob.bin", b"\0" * (20 << 20))])
    raw("small_tight.xlsx", sheet_xml(HEADER_ROW + '<row r="2"><c r="A2"><v>7</v></c></row>'),
        extra=[("xl/media/blob.bin", b"\0" * (10 << 20))])
    if "--large" in sys.argv:
        # One string more than the cap, stored so that the ratio rule does not answer first.
        raw("many_strings.xlsx", sheet_xml(HEADER_ROW),
            sst=f"<sst {NS}>" + "<si/>" * 20000001 + "</sst>", stored=True)
    if "--long" in sys.argv:
        # Enough rows that reading them takes a worker past small memory and time limits.
        rows = "".join(f'<row r="{i}"><c r="A{i}" t="inlineStr"><is><t>Customer order {i:07d}</t></is></c>'
                       f'<c r="B{i}"><v>{i * 1.25}</v></c></row>' for i in range(2, 800002))
        raw("long.xlsx", sheet_xml(HEADER_ROW + rows))
    with open(path("not_a_zip.xlsx"), "wb") as f:
        f.write(b"\xD0\xCF\x11\xE0 an encrypted workbook is an OLE2 file")
    with open(path("truncated.xlsx"), "wb") as f:
        with open(path("formulas.xlsx"), "rb") as g:
            f.write(g.read()[:300])


ordinary()
sheets()
raw_workbooks()
