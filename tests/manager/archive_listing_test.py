#!/usr/bin/python3
"""Archive listings through doslayer against the archivers' own listings.

Makes archives with zip, lha, arj, 7z and tar, lists them with ARC_LIST (print_archives.lua,
reading through the emulated DOS) and compares every member's name, size, packed size, date,
time and method with what `unzip -v`, `lha v`, `arj v`, `7z l -slt` and `tar --full-time -tv`
say, and FILE_ID.DIZ as ARC_READ gives it with the file itself: stored, and packed with every ARJ
method (1 to 4) and the ZIP methods these archivers write (Deflate, Deflate64, BZip2, LZMA,
PPMd).

    archive_listing_test.py DOSLAYER WORK_FOLDER
"""
import os
import re
import shutil
import subprocess
import sys

DOSLAYER, WORK = sys.argv[1], sys.argv[2]
HERE = os.path.dirname(os.path.abspath(__file__))
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def run(command, cwd=None):
    return subprocess.run(command, cwd=cwd, check=True, capture_output=True, text=True).stdout


def make_fixtures():
    shutil.rmtree(WORK, ignore_errors=True)
    source = os.path.join(WORK, "src")
    os.makedirs(os.path.join(source, "sub"))
    with open(os.path.join(source, "FILE_ID.DIZ"), "wb") as diz:
        diz.write(b"A fine program\r\n" + b"for DOS \x82 and for you\r\n" * 8)
    with open(os.path.join(source, "DATA.TXT"), "w") as data:
        data.write("".join("line %d of the data\n" % n for n in range(3000)))
    with open(os.path.join(source, "sub", "NOTE.TXT"), "w") as note:
        note.write("a note in a folder\n")
    for name, stamp in (("FILE_ID.DIZ", "1995-07-14 13:37:42"), ("DATA.TXT", "2003-01-02 03:04:06"),
                        ("sub/NOTE.TXT", "2026-11-30 23:58:00")):
        run(["touch", "-d", stamp, os.path.join(source, name)])
    archives = os.path.join(WORK, "drive")
    os.makedirs(archives)
    members = ["FILE_ID.DIZ", "DATA.TXT", "sub/NOTE.TXT"]
    out = lambda name: os.path.join(archives, name)
    run(["zip", "-q", out("DEFLATE.ZIP")] + members, cwd=source)
    run(["zip", "-q", "-0", out("STORED.ZIP")] + members, cwd=source)
    run(["lha", "aq", out("LEVEL2.LZH")] + members, cwd=source)
    run(["lha", "aq0", out("LEVEL0.LZH")] + members, cwd=source)
    run(["arj", "a", "-m0", out("STORED.ARJ")] + members[:2], cwd=source)
    for method in range(1, 5):
        run(["arj", "a", "-m%d" % method, out("PACKED%d.ARJ" % method)] + members[:2], cwd=source)
    # ZIP methods that zip does not write, as 7z writes them, and bzip2 as zip writes it.
    for method in ("Deflate64", "LZMA", "BZip2", "PPMd"):
        run(["7z", "a", "-bd", "-tzip", "-mm=" + method, out(method.upper()[:8] + ".ZIP")]
            + members, cwd=source)
    run(["zip", "-q", "-Z", "bzip2", out("ZIPBZIP2.ZIP")] + members, cwd=source)
    run(["7z", "a", "-bd", out("SOLID.7Z")] + members, cwd=source)
    run(["tar", "cf", out("PLAIN.TAR")] + members, cwd=source)
    with open(out("NOTARC.ZIP"), "w") as bogus:
        bogus.write("this is not an archive at all\n")
    with open(os.path.join(source, "FILE_ID.DIZ"), "rb") as diz:
        return archives, diz.read()


def doslayer_listing(archives, names):
    output = run([DOSLAYER, "run", "--frontend=headless", "--drive=C:" + archives,
                  os.path.join(HERE, "print_archives.lua")] + ["C:\\" + n for n in names])
    listings, current = {}, None
    for line in output.splitlines():
        fields = line.split("\t")
        if fields[0] == "ARCHIVE":
            current = fields[1][3:]
            listings[current] = {"error": fields[2], "members": {}, "diz": None}
        elif fields[0] == "DIZ":
            listings[current]["diz"] = None if fields[1] == "none" else bytes.fromhex(fields[1])
        else:
            name, size, packed, date, time, method, folder = fields
            listings[current]["members"][name] = {
                "size": int(size), "packed": int(packed), "date": date, "time": time,
                "method": method, "folder": folder == "true"}
    return listings


def compare(archive, listing, expected):
    got = {n: m for n, m in listing["members"].items() if not m["folder"]}
    check(sorted(got) == sorted(expected), "%s: members %s, the archiver lists %s"
          % (archive, sorted(got), sorted(expected)))
    for name, want in expected.items():
        member = got.get(name)
        if member is None:
            continue
        for field, value in want.items():
            check(member[field] == value, "%s %s: %s is %r, the archiver says %r"
                  % (archive, name, field, member[field], value))


def unzip_members(path):
    members = {}
    for line in run(["unzip", "-v", path]).splitlines():
        match = re.match(r"\s*(\d+)\s+(\S+)\s+(\d+)\s+\S+\s+(\d{4})-(\d\d)-(\d\d) (\d\d):(\d\d)"
                         r"\s+[0-9a-f]{8}\s+(.*)$", line)
        if match and not match.group(9).endswith("/"):
            members[match.group(9)] = {
                "size": int(match.group(1)), "method": match.group(2),
                "packed": int(match.group(3)),
                "date": match.group(4) + match.group(5) + match.group(6),
                "time_prefix": match.group(7) + ":" + match.group(8)}
    return members


MONTHS = {m: i + 1 for i, m in enumerate("Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec".split())}


def lha_members(path):
    members = {}
    for line in run(["lha", "v", path]).splitlines():
        match = re.match(r"\S+\s+(?:\S+\s+)?(\d+)\s+(\d+)\s+\S+\s+(-\w+-)\s+[0-9a-f]{4}\s+"
                         r"(\w{3}) +(\d+) +(\d{4}|\d\d:\d\d) (.*)$", line)
        if match:
            members[match.group(7)] = {
                "packed": int(match.group(1)), "size": int(match.group(2)),
                "method": match.group(3),
                "month_day": "%02d%02d" % (MONTHS[match.group(4)], int(match.group(5)))}
    return members


def arj_members(path):
    members, name = {}, None
    methods = ["stored", "most", "medium", "fast", "fastest"]
    for line in run(["arj", "v", path]).splitlines():
        named = re.match(r"\d{3}\) (.*)$", line)
        if named:
            name = named.group(1)
            continue
        match = re.match(r"\s*\d+ \S+\s+(\d+)\s+(\d+) \S+ (\d\d)-(\d\d)-(\d\d) (\d\d:\d\d:\d\d)"
                         r" \S+ \S+\s+(\d)", line)
        if match and name:
            members[name] = {"size": int(match.group(1)), "packed": int(match.group(2)),
                             "date": "20" + match.group(3) + match.group(4) + match.group(5)
                             if int(match.group(3)) < 80 else
                             "19" + match.group(3) + match.group(4) + match.group(5),
                             "time": match.group(6), "method": methods[int(match.group(7))]}
            name = None
    return members


def seven_zip_members(path):
    members, current = {}, None
    for line in run(["7z", "l", "-slt", path]).splitlines():
        key, _, value = line.partition(" = ")
        if key == "Path" and current is None and value != path:
            current = {"name": value}
        elif current is not None and key == "Size":
            current["size"] = int(value)
        elif current is not None and key == "Modified":
            current["date"] = value[0:4] + value[5:7] + value[8:10]
            current["time"] = value[11:19]
        elif current is not None and key == "Attributes":
            if "D" not in value.split(" ")[0]:
                name = current.pop("name")
                members[name] = dict(current, packed=-1)
            current = None
    return members


def tar_members(path):
    members = {}
    for line in run(["tar", "--full-time", "-tvf", path]).splitlines():
        fields = line.split()
        if fields[0].startswith("-"):
            members[fields[5]] = {"size": int(fields[2]), "packed": int(fields[2]),
                                  "date": fields[3].replace("-", ""), "time": fields[4],
                                  "method": "stored"}
    return members


def main():
    archives, diz = make_fixtures()
    names = sorted(os.listdir(archives))
    listings = doslayer_listing(archives, names)
    check(sorted(listings) == names, "doslayer listed %s" % sorted(listings))
    for name in names:
        path = os.path.join(archives, name)
        listing = listings.get(name)
        if listing is None:
            continue
        if name == "NOTARC.ZIP":
            check(listing["error"].startswith("not an archive"), "NOTARC.ZIP: " + listing["error"])
            continue
        check(listing["error"] == "", "%s: %s" % (name, listing["error"]))
        if name.endswith(".ZIP"):
            expected = unzip_members(path)
            for member, want in expected.items():
                got = listing["members"].get(member, {})
                check(got.get("time", "").startswith(want.pop("time_prefix")),
                      "%s %s: time %s" % (name, member, got.get("time")))
        elif name.endswith(".LZH"):
            expected = lha_members(path)
            for member, want in expected.items():
                got = listing["members"].get(member, {})
                check(got.get("date", "")[4:] == want.pop("month_day"),
                      "%s %s: date %s" % (name, member, got.get("date")))
        elif name.endswith(".ARJ"):
            expected = arj_members(path)
        elif name.endswith(".7Z"):
            expected = seven_zip_members(path)
        else:
            expected = tar_members(path)
        check(len(expected) >= 2, "%s: the archiver listed %s" % (name, expected))
        compare(name, listing, expected)
        # Every format and every method gives FILE_ID.DIZ as it went in.
        check(listing["diz"] == diz, "%s: FILE_ID.DIZ is %r" % (name, listing["diz"]))
    # An archive DOS cannot open is named with the DOS error and its words.
    unreadable = {"MISSING.ZIP": "cannot open C:\\MISSING.ZIP: DOS error 2 (file not found)",
                  "NOFOLDER\\A.ZIP": "cannot open C:\\NOFOLDER\\A.ZIP: DOS error 3 (path not found)"}
    for name, listing in doslayer_listing(archives, sorted(unreadable)).items():
        check(listing["error"] == unreadable[name], "%s: %r" % (name, listing["error"]))
    for failure in failures:
        print("FAILED", failure)
    print("%d archives compared, %d failures" % (len(names), len(failures)))
    return 1 if failures else 0


sys.exit(main())
