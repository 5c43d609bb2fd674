# Reads an .xlsx file back as a spreadsheet program would and prints what the export
# tests check, as JSON: per sheet its name, its cells row by row, its merged ranges and
# the fonts of its first three rows.
import json
import sys

import openpyxl


def font(cell):
    f = cell.font
    colour = f.color.rgb if f.color is not None and isinstance(f.color.rgb, str) else None
    return {"name": f.name, "bold": bool(f.b), "size": float(f.sz) if f.sz else None, "color": colour}


book = openpyxl.load_workbook(sys.argv[1])
sheets = []
for sheet in book.worksheets:
    sheets.append({
        "name": sheet.title,
        "rows": [[cell.value for cell in row] for row in sheet.iter_rows()],
        "merged": sorted(str(r) for r in sheet.merged_cells.ranges),
        "fonts": {ref: font(sheet[ref]) for ref in ("A1", "A2", "A3")},
    })
json.dump(sheets, sys.stdout, ensure_ascii=False)
