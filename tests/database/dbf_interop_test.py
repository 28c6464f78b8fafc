#!/usr/bin/python3
"""Tables between the run time and the real programs that read dBASE III files.

A table and its memo file written by the run time's functions (write_table.lua) are read by
python3-dbfread and dbview with every field and memo equal to what was written; a dBASE III
table with a .DBT made here byte by byte, as other writers leave them (a zero after the
header's end mark, a memo ended by one 1Ah, a record marked deleted), is read by the run time
(read_table.lua) with every field and memo equal.

    dbf_interop_test.py DOSLAYER SOURCE_FOLDER WORK_FOLDER
"""
import datetime
import os
import random
import shutil
import struct
import subprocess
import sys

import dbfread

DOSLAYER, SOURCE, WORK = sys.argv[1], sys.argv[2], sys.argv[3]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def run(script, *arguments):
    result = subprocess.run([DOSLAYER, "run", "--frontend=headless", "--drive=C:" + WORK,
                             os.path.join(SOURCE, script)] + list(arguments), capture_output=True)
    check(result.returncode == 0, "%s: exit %d, %s" % (script, result.returncode,
                                                        result.stderr.decode("cp437")))
    return result.stdout.decode("cp437").splitlines()


def sample_records():
    """Records of every kind of value: names with bytes of code page 437, numbers at their
    widths' ends, empty dates, and memos empty, one byte, just under and over a block, long and
    of several lines."""
    chance = random.Random(33)
    memos = ["", "x", "a" * 509, "b" * 510, "c" * 511, "line one\r\nline two\r\n",
             "Müller's notes ░▒▓ " * 40, "d" * 5000]
    records = []
    for number in range(40):
        name = ("-" if number % 13 == 5 else "") + chance.choice(
            ["Müller", "Ana", "björn", "Zoë", "Li Wei", "O'Hara"]) + " %d" % number
        joined = "" if number % 7 == 3 else "%04d%02d%02d" % (
            chance.randint(1950, 2030), chance.randint(1, 12), chance.randint(1, 28))
        records.append({
            "NAME": name, "AGE": chance.choice([0, 7, 999, chance.randint(1, 120)]),
            "PRICE": chance.choice([0.0, -99999.99, 999999.99, round(chance.uniform(-500, 500), 2)]),
            "JOINED": joined, "ACTIVE": chance.random() < 0.5, "NOTES": memos[number % len(memos)],
        })
    return records


def written_table():
    records = sample_records()
    lines = []
    for number, r in enumerate(records):
        memo = "MEMO%02d.TXT" % number
        with open(os.path.join(WORK, memo), "wb") as file:
            file.write(r["NOTES"].encode("cp437"))
        lines.append("\t".join([r["NAME"], str(r["AGE"]), "%.2f" % r["PRICE"], r["JOINED"],
                                "T" if r["ACTIVE"] else "F", memo]))
    with open(os.path.join(WORK, "RECORDS.TXT"), "w", encoding="cp437", newline="") as file:
        file.write("\n".join(lines) + "\n")
    run("write_table.lua")
    path = os.path.join(WORK, "PEOPLE.DBF")
    table = dbfread.DBF(path, encoding="cp437", char_decode_errors="strict")
    read = list(table)
    deleted = [r for r in records if r["NAME"].startswith("-")]
    kept = [r for r in records if not r["NAME"].startswith("-")]
    check(len(read) == len(kept), "dbfread reads %d records, not %d" % (len(read), len(kept)))
    check(len(list(table.deleted)) == len(deleted), "dbfread sees the deleted records")
    for wanted, got in zip(kept, read):
        joined = wanted["JOINED"]
        expected = {
            "NAME": wanted["NAME"], "AGE": wanted["AGE"], "PRICE": wanted["PRICE"],
            "JOINED": datetime.date(int(joined[:4]), int(joined[4:6]), int(joined[6:])) if joined
            else None,
            "ACTIVE": wanted["ACTIVE"], "NOTES": wanted["NOTES"] or None,
        }
        check(dict(got) == expected, "dbfread: %r, not %r" % (dict(got)["NAME"], expected["NAME"])
              if dict(got)["NAME"] != expected["NAME"] else
              "dbfread: %s differs: %r" % (wanted["NAME"], {k: (dict(got)[k], expected[k])
                                                             for k in expected
                                                             if dict(got)[k] != expected[k]}))
    viewed = subprocess.run(["dbview", "-b", "-t", "-d", "|", path], capture_output=True,
                            check=True).stdout.decode("cp437").splitlines()
    check(len(viewed) == len(kept), "dbview lists %d records" % len(viewed))
    for wanted, line in zip(kept, viewed):
        columns = line.split("|")
        check(columns[:5] == [wanted["NAME"], str(wanted["AGE"]), "%.2f" % wanted["PRICE"],
                              wanted["JOINED"], "T" if wanted["ACTIVE"] else "F"],
              "dbview: %r for %r" % (columns[:5], wanted["NAME"]))


def hand_made_table():
    """A dBASE III table with memos, its bytes laid out here as the format describes them."""
    fields = [(b"ID", b"N", 4, 0), (b"TITLE", b"C", 25, 0), (b"PRICE", b"N", 7, 2),
              (b"DUE", b"D", 8, 0), (b"PAID", b"L", 1, 0), (b"BODY", b"M", 10, 0)]
    rows = [(1, "Cover letter", 12.5, "19940315", True, "Dear sir,\r\nplease find enclosed."),
            (2, "Blank memo", -3.0, "        ", False, ""),
            (3, "Long one été", 1234.56, "20261231", True, "Z" * 1300),
            (4, "Deleted", 0.0, "20000229", False, "gone"),
            (5, "One end mark", 7.25, "19991231", True, "ends with a single 1Ah")]
    memo_blocks = [b"\x00" * 512]
    record_bytes = []
    for number, title, price, due, paid, body in rows:
        block = 0
        if body:
            block = len(memo_blocks)
            # The last memo ends with one 1Ah, as some writers leave it.
            stored = body.encode("cp437") + (b"\x1a" if number == 5 else b"\x1a\x1a")
            stored += b"\x00" * (-len(stored) % 512)
            memo_blocks += [stored[at:at + 512] for at in range(0, len(stored), 512)]
        record_bytes.append((b"*" if number == 4 else b" ") + b"%4d" % number +
                            title.encode("cp437").ljust(25) + b"%7.2f" % price +
                            due.encode() + (b"T" if paid else b"F") +
                            (b"%10d" % block if block else b" " * 10))
    memo_blocks[0] = struct.pack("<I", len(memo_blocks)) + b"\x00" * 508
    record_length = 1 + sum(length for _, _, length, _ in fields)
    header_length = 32 + 32 * len(fields) + 2  # the end mark and a zero after it
    header = struct.pack("<BBBBIHH20x", 0x83, 126, 12, 31, len(rows), header_length,
                         record_length)
    for name, kind, length, decimals in fields:
        header += name.ljust(11, b"\x00") + kind + b"\x00" * 4 + bytes([length, decimals]) + \
            b"\x00" * 14
    header += b"\x0d\x00"
    with open(os.path.join(WORK, "HANDMADE.DBF"), "wb") as file:
        file.write(header + b"".join(record_bytes) + b"\x1a")
    with open(os.path.join(WORK, "HANDMADE.DBT"), "wb") as file:
        file.write(b"".join(memo_blocks))
    lines = run("read_table.lua", "C:\\HANDMADE.DBF")
    expected = []
    for number, title, price, due, paid, body in rows:
        hex_of = lambda text: text.encode("cp437").hex().upper()
        expected.append("\t".join([str(number), "D" if number == 4 else "-", str(number),
                                   hex_of(title.ljust(25)), str(price),
                                   due, "T" if paid else "F", hex_of(body)]))
    check(lines == expected, "the hand-made table reads as\n%s\nnot\n%s" % ("\n".join(lines),
                                                                          "\n".join(expected)))


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    written_table()
    hand_made_table()
    for failure in failures:
        print("FAILED", failure)
    print("%d failures" % len(failures))
    return 1 if failures else 0


sys.exit(main())
