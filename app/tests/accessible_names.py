#!/usr/bin/python3
"""Reads the running Kestrine over AT-SPI, as a screen reader does: each control's accessible
name and role, the tooltips as descriptions, and the first row's cells with their headings.
Usage: accessible_names.py CATALOGUE_FILE  (the program must be running on that catalogue)"""

import sqlite3
import sys
import time

import pyatspi

# Name, the roles it may come with, and its description (the tooltip), per control.
CONTROLS = [
    ("Instruction list", {"table", "tree table"}, ""),
    ("Mnemonic filter", {"text", "entry"}, "Filter for seek mnemonics"),
    ("Opcode filter", {"text", "entry"}, "Filter for op-code"),
    ("8080 filter", {"text", "entry"}, "Filter for 8080"),
    ("Instruction detail", {"text", "entry"}, "info"),
    ("Reset filters", {"push button", "button"}, "Reset Filter"),
    (" *Z80 only, /illegal Z80 +HD64180", {"label", "static"}, ""),
]
HEADINGS = ["Mnem", "cyc", "bytes", "flags", "op-code", "description", "8080"]

failures = []


def fail(text):
    failures.append(text)
    print("FAIL: " + text, file=sys.stderr)


def find_application(name, seconds=20):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        for application in pyatspi.Registry.getDesktop(0):
            if application is not None and application.name == name:
                return application
        time.sleep(0.2)
    sys.exit(f"FAIL: no application {name!r} on the accessibility bus")


def first_row_cells(catalogue):
    connection = sqlite3.connect(f"file:{catalogue}?mode=ro", uri=True)
    row = connection.execute("select * from z80").fetchone()
    connection.close()
    return ["" if value is None else str(value) for value in row[1:8]]


def main():
    catalogue = sys.argv[1]
    application = find_application("kestrine")
    window = next(iter(application))
    # The controls are the window's children; the list's cells, thousands of objects, are
    # reached through its table interface only. Qt builds its accessible objects as they are
    # first asked for: a few looks may be needed.
    nodes = []
    for _ in range(20):
        nodes = [node for node in window if node is not None]
        if {name for name, _, _ in CONTROLS} <= {node.name for node in nodes}:
            break
        time.sleep(0.25)

    for name, roles, description in CONTROLS:
        found = [node for node in nodes if node.name == name]
        if len(found) != 1:
            fail(f"{len(found)} objects named {name!r}")
            continue
        control = found[0]
        if control.getRoleName() not in roles:
            fail(f"{name!r} has the role {control.getRoleName()!r}, not one of {sorted(roles)}")
        if control.description != description:
            fail(f"{name!r} is described as {control.description!r}, not {description!r}")
        print(f"ok: {control.getRoleName()} {name!r}")

    unnamed = [node.getRoleName() for node in nodes if not node.name]
    if unnamed:
        fail(f"controls without a name: {unnamed}")

    lists = [node for node in nodes if node.name == "Instruction list"]
    if lists:
        table = lists[0].queryTable()
        headings = [table.getColumnHeader(column).name for column in range(table.nColumns)]
        if headings != HEADINGS:
            fail(f"the list's headings read {headings}, not {HEADINGS}")
        cells = [table.getAccessibleAt(0, column).name for column in range(table.nColumns)]
        expected = first_row_cells(catalogue)
        if cells != expected:
            fail(f"the first row reads {cells}, not {expected}")
        else:
            print(f"ok: the first row reads out as {cells}")

    sys.exit(1 if failures else 0)


main()
