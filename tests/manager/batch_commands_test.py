#!/usr/bin/python3
"""The batch commands as a sysop's script runs them: each command with the example docs/manager.md
gives, its output lines and exit status, one-line reasons on standard error, the files on the
host afterwards, and the user table as python3-dbfread and dbview read it.

    batch_commands_test.py DOSLAYER MAIN_LUA WORK_FOLDER
"""
import datetime
import os
import shutil
import struct
import subprocess
import sys

import dbfread

DOSLAYER, MAIN, WORK = sys.argv[1], sys.argv[2], sys.argv[3]
C, D = os.path.join(WORK, "c"), os.path.join(WORK, "d")
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def manager(*words, status=0, config="C:\\BBS\\AREAS.CFG", options=()):
    result = subprocess.run([DOSLAYER, "run", "--frontend=headless", "--drive=C:" + C,
                             "--drive=D:" + D] + list(options) + [MAIN, config] + list(words),
                            capture_output=True)
    command = " ".join(words)
    check(result.returncode == status, "%s: exit %d, wanted %d (%s)"
          % (command, result.returncode, status, result.stderr.decode("latin-1").strip()))
    error = result.stderr.decode("latin-1")
    if status == 0:
        check(error == "", "%s wrote %r on standard error" % (command, error))
    else:
        check(error.count("\n") == 1 and error.endswith("\n"),
              "%s: the reason is not one line: %r" % (command, error))
    return result.stdout.decode("latin-1").splitlines(), error.strip()


def write(path, data, stamp=None):
    with open(path, "wb") as file:
        file.write(data)
    if stamp:
        moment = datetime.datetime.strptime(stamp, "%Y-%m-%d %H:%M:%S").timestamp()
        os.utime(path, (moment, moment))


def read(path):
    with open(path, "rb") as file:
        return file.read()


def expect_lines(lines, wanted, what):
    check(lines == wanted, "%s:\n  got    %r\n  wanted %r" % (what, lines, wanted))


def real_board_commands():
    """A list from a CD-ROM collection and the commands a sysop runs on it: add-area with its
    options, check and list on records of several styles, one file listed eight times, bulk
    moves, renames and deletions, and an import of uploads whose archives cannot be read."""
    cfg = "C:\\REAL\\AREAS.CFG"
    for folder in ("REAL", "R1", "R2", "RUP"):
        os.makedirs(os.path.join(C, folder))
    expect_lines(manager("add-area", "11", "CDs", "C:\\R1", "--form=sized", "--upload=\\RUP",
                         "--level=10", "--description=From the CD", config=cfg)[0],
                 ["added\t11\tCDs\tC:\\R1"], "add-area with options")
    expect_lines(manager("add-area", "12", "More", "\\R2", config=cfg)[0],
                 ["added\t12\tMore\tC:\\R2"], "add-area on the current drive")
    _, error = manager("add-area", "13", "Bad", "C:\\R2", "--form=wide", status=1, config=cfg)
    check("the form must be plain or sized" in error, error)
    check(read(os.path.join(C, "REAL", "AREAS.CFG")).endswith(
        b"11|CDs|C:\\R1|sized|C:\\RUP|10|From the CD\r\n12|More|C:\\R2|plain||0|\r\n"),
        "the areas' options: %r" % read(os.path.join(C, "REAL", "AREAS.CFG")))
    listing = (b"FILES.BBS        1234  06-21-102  This list\r\n"
               b"UTILS        <DIR>       06-21-102\r\n")
    for section in range(8):
        listing += b"TESS.ZIP        45678  06-21-102  Section %d copy of the CP/M disk   \r\n" % section
    listing += (b"SETUP.EXE  12/15/2010 06:34 PM  11258 Bytes\r\n"
                b"      Installer   \r\n")
    write(os.path.join(C, "R1", "FILES.BBS"), listing)
    for name in ("TESS.ZIP", "SETUP.EXE", "A.TXT", "B.TXT"):
        write(os.path.join(C, "R1", name), b"data of " + name.encode(), "2002-06-21 10:00:00")
    check_lines, _ = manager("check", config=cfg)
    expect_lines(check_lines, ["11\tTESS.ZIP\t8 records", "11\tA.TXT\tnew", "11\tB.TXT\tnew"],
                 "check: the list's own record is no offline file, a folder line no record")
    list_lines, _ = manager("list", "11", config=cfg)
    check(all(line == line.rstrip(" ") for line in list_lines), "list has trailing blanks: %r"
          % list_lines)
    check(list_lines[0].startswith("FILES.BBS\t") and list_lines[0].endswith("\t-\tThis list"),
          list_lines[0] if list_lines else "")
    check("SETUP.EXE\t17\t2002-06-21\t-\t" in list_lines, "SETUP.EXE: %r" % list_lines)
    # A file of 4 GiB or more, which DOS lists as 4,294,967,295 bytes: the host's size, marked
    # (a sparse file, so it takes no room).
    huge = os.path.join(C, "R1", "HUGE.ISO")
    with open(huge, "wb") as file:
        file.truncate(5 * 2 ** 30)
    list_lines, _ = manager("list", "11", config=cfg)
    check(any(line.startswith("HUGE.ISO\t5368709120*\t") for line in list_lines),
          "the huge file's size: %r" % list_lines)
    os.remove(huge)
    expect_lines(manager("rename", "11", "TESS.ZIP", "TESS-CPM.ZIP", "A.TXT", "AA.TXT",
                         config=cfg)[0],
                 ["renamed\t11\tTESS.ZIP\tTESS-CPM.ZIP", "renamed\t11\tA.TXT\tAA.TXT"],
                 "rename of two files")
    check(read(os.path.join(C, "R1", "FILES.BBS")) == listing.replace(b"TESS.ZIP    ",
                                                                      b"TESS-CPM.ZIP"),
          "every record renamed, in its columns: %r" % read(os.path.join(C, "R1", "FILES.BBS")))
    expect_lines(manager("move", "11", "12", "*.TXT", "TESS-CPM.ZIP", config=cfg)[0],
                 ["moved\tAA.TXT\t11\t12", "moved\tB.TXT\t11\t12",
                  "moved\tTESS-CPM.ZIP\t11\t12"], "move of a mask and a name")
    check(read(os.path.join(C, "R1", "FILES.BBS")) == b"FILES.BBS        1234  06-21-102  This list\r\n"
          b"UTILS        <DIR>       06-21-102\r\nSETUP.EXE  12/15/2010 06:34 PM  11258 Bytes\r\n"
          b"      Installer   \r\n", "the old list: %r" % read(os.path.join(C, "R1", "FILES.BBS")))
    moved_list = read(os.path.join(C, "R2", "FILES.BBS"))
    check(moved_list.count(b"TESS-CPM.ZIP ") == 8 and b"AA.TXT" in moved_list,
          "the new list: %r" % moved_list)
    _, error = manager("delete", "12", "AA.TXT", "NONE.TXT", "B.TXT", status=1, config=cfg)
    check(error == "1 of 3 files failed: NONE.TXT: area 12 has no file NONE.TXT", error)
    check(not os.path.exists(os.path.join(C, "R2", "AA.TXT")) and
          not os.path.exists(os.path.join(C, "R2", "B.TXT")), "the deleted files are gone")
    check(b"AA.TXT" not in read(os.path.join(C, "R2", "FILES.BBS")), "and their records")
    # Uploads whose archives cannot be read: refused by the archive test, and with --accept
    # imported all the same with an empty description and the reason.
    write(os.path.join(C, "RUP", "FAKE.ZIP"), b"this is no archive at all")
    source = os.path.join(WORK, "truncated")
    os.makedirs(source)
    write(os.path.join(source, "FILE_ID.DIZ"), b"A description that is cut off " * 20)
    subprocess.run(["zip", "-q", os.path.join(source, "CUT.ZIP"), "FILE_ID.DIZ"], cwd=source,
                   check=True)
    write(os.path.join(C, "RUP", "CUT.ZIP"), read(os.path.join(source, "CUT.ZIP"))[:60])
    lines, error = manager("import", "11", status=1, config=cfg)
    check(sorted(line.split("\t")[1] for line in lines if line.startswith("refused")) ==
          ["CUT.ZIP", "FAKE.ZIP"] and "2 uploads refused" in error, "import: %r %s" % (lines, error))
    lines, _ = manager("import", "11", "--accept", config=cfg)
    check(len(lines) == 2 and all(line.split("\t")[3].startswith("the description cannot be read: ")
                                  for line in lines), "import --accept: %r" % lines)
    errors, _ = manager("errors", config=cfg)
    check(any("import into area 11 FAKE.ZIP: the description cannot be read" in line
              for line in errors), "the error log: %r" % errors)


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    for folder in ("BBS", "A1", "A2", "UP"):
        os.makedirs(os.path.join(C, folder))
    os.makedirs(os.path.join(D, "A3"))
    today = datetime.date.today().isoformat()

    # Without a configuration every command but add-area says so and nothing is made.
    _, error = manager("areas", status=1)
    check("no configuration C:\\BBS\\AREAS.CFG (add-area makes one): "
          "DOS error 2 (file not found)" in error, error)
    check(not os.path.exists(os.path.join(C, "BBS", "AREAS.CFG")), "areas made a configuration")

    expect_lines(manager("add-area", "1", "Utilities", "C:\\A1")[0],
                 ["added\t1\tUtilities\tC:\\A1"], "add-area")
    expect_lines(manager("add-area", "2", "Games", "c:\\up\\..\\a2\\")[0],
                 ["added\t2\tGames\tC:\\A2"], "add-area keeps the folder canonical")
    for folder, wanted in (("A2", "the folder A2 is not a full DOS path"),
                           ("C:\\A1\\.", "the folder C:\\A1 is area 1's (Utilities) already")):
        _, error = manager("add-area", "9", "Twice", folder, status=1)
        check(wanted in error, error)
    manager("add-area", "3", "Other drive", "D:\\A3")
    _, error = manager("add-area", "4", "Nowhere", "C:\\NOPE", status=1)
    check("there is no folder C:\\NOPE" in error, error)
    config = read(os.path.join(C, "BBS", "AREAS.CFG"))
    check(config == b"; number|name|folder|format|upload folder|level|description\r\n"
          b"1|Utilities|C:\\A1|plain||0|\r\n2|Games|C:\\A2|plain||0|\r\n"
          b"3|Other drive|D:\\A3|plain||0|\r\n", "the configuration: %r" % config)

    # A damaged configuration is named and never written over, not even by add-area.
    damaged = config + b"4|Broken|C:\\A2\r\n"
    write(os.path.join(C, "BBS", "AREAS.CFG"), damaged)
    _, error = manager("areas", status=1)
    check("AREAS.CFG line 5: an area needs 7 fields" in error, error)
    manager("add-area", "5", "More", "C:\\A2", status=1)
    check(read(os.path.join(C, "BBS", "AREAS.CFG")) == damaged, "the damaged file was changed")
    write(os.path.join(C, "BBS", "AREAS.CFG"), config)

    # Files of area 1: an archive with FILE_ID.DIZ, a plain file, a host name that is no DOS
    # name (its alias shows), and a record whose file is missing.
    source = os.path.join(WORK, "zip")
    os.makedirs(source)
    write(os.path.join(source, "FILE_ID.DIZ"), b"Space game \x81ber alles\r\nSecond line\r\n")
    subprocess.run(["zip", "-q", os.path.join(C, "A1", "GAME.ZIP"), "FILE_ID.DIZ"], cwd=source,
                   check=True)
    write(os.path.join(C, "A1", "PLAIN.TXT"), b"just text\r\n", "1994-06-30 17:45:10")
    write(os.path.join(C, "A1", "Long File Name.text"), b"long", "2001-02-03 04:05:06")
    write(os.path.join(C, "A1", "FILES.BBS"), b"== Utilities ==\r\nGONE.ZIP  Not here any more\r\n")
    game_size = os.path.getsize(os.path.join(C, "A1", "GAME.ZIP"))

    expect_lines(manager("areas")[0], ["1\tUtilities\tC:\\A1\t1\t3\t1", "2\tGames\tC:\\A2\t0\t0\t0",
                                       "3\tOther drive\tD:\\A3\t0\t0\t0"], "areas")
    expect_lines(manager("check")[0], ["1\tGONE.ZIP\toffline", "1\tGAME.ZIP\tnew",
                                       "1\tLONGFI~1.TEX\tnew", "1\tPLAIN.TXT\tnew"], "check")
    expect_lines(manager("import", "1", "Jane Doe")[0],
                 ["GAME.ZIP\t%d\tSpace game \x81ber alles" % game_size, "LONGFI~1.TEX\t4\t",
                  "PLAIN.TXT\t11\t"], "import")
    expect_lines(manager("list", "1")[0],
                 ["GONE.ZIP\t-\t-\toffline\tNot here any more",
                  "GAME.ZIP\t%d\t%s\t-\tSpace game \x81ber alles" % (game_size, today),
                  "LONGFI~1.TEX\t4\t2001-02-03\t-\t", "PLAIN.TXT\t11\t1994-06-30\t-\t"], "list")
    check(read(os.path.join(C, "A1", "FILES.BBS")) ==
          b"== Utilities ==\r\nGONE.ZIP  Not here any more\r\n"
          b"GAME.ZIP  Space game \x81ber alles\r\n          Second line\r\n"
          b"LONGFI~1.TEX\r\nPLAIN.TXT\r\n", "FILES.BBS: %r" % read(os.path.join(C, "A1", "FILES.BBS")))

    # The lists on the printer: one area's, every area's new files; without a printer, a reason.
    printout = os.path.join(WORK, "printout.txt")
    expect_lines(manager("print-list", "1", options=["--printer=" + printout])[0], ["printed\t4"],
                 "print-list")
    title = "All files  " + datetime.date.today().strftime("%m/%d/%y")
    check(read(printout).decode("latin-1") ==
          title + "\r\n\r\n1  Utilities\r\n"
          "GONE.ZIP             -  -           Not here any more\r\n"
          "GAME.ZIP     %9d  %s  Space game \x81ber alles\r\n"
          "LONGFI~1.TEX         4  2001-02-03  \r\n"
          "PLAIN.TXT           11  1994-06-30  \f" % (game_size, today),
          "the printout: %r" % read(printout))
    write(os.path.join(C, "A2", "FRESH.ZIP"), b"fresh")
    expect_lines(manager("print-list", "all", "new", options=["--printer=" + printout])[0],
                 ["printed\t1"], "print-list all new")
    check(b"New files" in read(printout) and b"\r\nFRESH.ZIP" in read(printout)
          and b"GAME.ZIP" not in read(printout), "the new files: %r" % read(printout))
    os.remove(os.path.join(C, "A2", "FRESH.ZIP"))
    _, error = manager("print-list", "1", status=1)
    check("the printer is not ready" in error, error)

    diz_size = os.path.getsize(os.path.join(source, "FILE_ID.DIZ"))
    diz_stamp = datetime.datetime.fromtimestamp(os.path.getmtime(os.path.join(source, "FILE_ID.DIZ")))
    expect_lines(manager("archive", "1", "game.zip")[0],
                 ["FILE_ID.DIZ\t%d\t%d\t%s\t%s\tStored\t-" % (diz_size, diz_size, today,
                                                               diz_stamp.strftime("%H:%M:%S"))],
                 "archive")
    _, error = manager("archive", "1", "PLAIN.TXT", status=1)
    check("C:\\A1\\PLAIN.TXT: not an archive" in error, error)
    # A name that is no DOS name, or no file of the area, is named as such.
    for words, reason in [(["archive", "1", "bad name.zip"], "bad name.zip is not a DOS file name"),
                          (["archive", "1", "NONE.ZIP"], "area 1 has no file NONE.ZIP")]:
        _, error = manager(*words, status=1)
        check(error == reason, "%s: %r" % (" ".join(words), error))
    expect_lines(manager("rename", "1", "plain.txt", "NOTES.TXT")[0],
                 ["renamed\t1\tPLAIN.TXT\tNOTES.TXT"], "rename")
    expect_lines(manager("move", "NOTES.TXT", "1", "3")[0], ["moved\tNOTES.TXT\t1\t3"], "move")
    moved = os.path.join(D, "A3", "NOTES.TXT")
    check(read(moved) == b"just text\r\n", "the moved file's bytes")
    check(datetime.datetime.fromtimestamp(os.path.getmtime(moved)).strftime("%Y-%m-%d %H:%M:%S")
          == "1994-06-30 17:45:10", "the move across drives kept the date and time")
    check(not os.path.exists(os.path.join(C, "A1", "PLAIN.TXT")), "the original stayed")
    expect_lines(manager("download", "1", "GAME.ZIP", "Bob")[0],
                 ["downloaded\t1\tGAME.ZIP\t1\tBob"], "download")
    check(b"GAME.ZIP  [01] Space game" in read(os.path.join(C, "A1", "FILES.BBS")),
          "the counter is in the list")
    expect_lines(manager("delete", "3", "NOTES.TXT")[0], ["deleted\t3\tNOTES.TXT"], "delete")
    check(not os.path.exists(moved), "the deleted file is there")
    expect_lines(manager("list", "3")[0], [], "area 3 after the delete")

    # What cannot be done exits 1 with the reason, and is in the error log.
    for words, reason in ((["list", "9"], "there is no area 9"),
                          (["move", "GAME.ZIP", "1", "1"], "the areas are the same"),
                          (["rename", "1", "GAME.ZIP", "GONE.ZIP"], "area 1 has a file GONE.ZIP already"),
                          (["delete", "2", "NONE.ZIP"], "area 2 has no file NONE.ZIP"),
                          (["download", "1", "GONE.ZIP", "Bob"], "GONE.ZIP of area 1 is offline"),
                          (["frobnicate"], "unknown command frobnicate"),
                          (["list"], "usage: list NUMBER")):
        _, error = manager(*words, status=1)
        check(reason in error, "%s: %s" % (" ".join(words), error))
    errors, _ = manager("errors")
    check(len(errors) == 16 and all(line.startswith(today) for line in errors),
          "the error log: %r" % errors)
    check(errors[-2].endswith("download in area 1 GONE.ZIP by Bob: GONE.ZIP of area 1 is offline "
                              "[FERROR 0, DOS_ERROR 0]"), errors[-2] if errors else "")

    # The user table, as the manager, python3-dbfread and dbview read it.
    users, _ = manager("users")
    total = game_size + 4 + 11
    expect_lines(users, ["Jane Doe\t0\t3\t%d\t0\t0\t%s" % (total, today),
                         "Bob\t0\t0\t0\t1\t%d\t-" % game_size], "users")
    table = list(dbfread.DBF(os.path.join(C, "BBS", "USERS.DBF")))
    check([dict(record) for record in table] == [
        {"NAME": "Jane Doe", "LEVEL": 0, "UPLOADS": 3, "UPBYTES": total, "DOWNLOADS": 0,
         "DNBYTES": 0, "LASTUPLOAD": datetime.date.today()},
        {"NAME": "Bob", "LEVEL": 0, "UPLOADS": 0, "UPBYTES": 0, "DOWNLOADS": 1,
         "DNBYTES": game_size, "LASTUPLOAD": None}], "dbfread: %r" % table)
    viewed = subprocess.run(["dbview", "-b", "-t", "-d", "|", os.path.join(C, "BBS", "USERS.DBF")],
                            capture_output=True, text=True, check=True).stdout.splitlines()
    expect_lines(viewed, ["Jane Doe|0|3|%d|0|0|%s|" % (total, today.replace("-", "")),
                          "Bob|0|0|0|1|%d||" % game_size], "dbview")

    # A table as another program of the host language keeps it, with more users than one read
    # of 64 KiB holds: the manager finds the last one and changes only its record.
    path = os.path.join(C, "BBS", "USERS.DBF")
    table_bytes = bytearray(read(path))
    header_bytes, record_bytes = struct.unpack("<HH", table_bytes[8:12])
    records = [("User %04d" % n).ljust(30).encode() + b"  1      0           0      0           0        "
               for n in range(1, 1201)]
    records = [b" " + record for record in records]
    check(all(len(record) == record_bytes for record in records), "the made records' length")
    many = table_bytes[:header_bytes] + b"".join(records) + b"\x1a"
    many[4:8] = struct.pack("<I", len(records))
    write(path, bytes(many))
    manager("download", "1", "GAME.ZIP", "user 1200")
    after = read(path)
    changed = [n for n in range(len(records))
               if after[header_bytes + n * record_bytes:header_bytes + (n + 1) * record_bytes]
               != records[n]]
    check(changed == [1199], "records changed: %s" % changed)
    wanted = (b" " + b"User 1200".ljust(30) + b"1".rjust(3) + b"0".rjust(7) + b"0".rjust(12)
              + b"1".rjust(7) + str(game_size).encode().rjust(12) + b" " * 8)
    got = after[header_bytes + 1199 * record_bytes:header_bytes + 1200 * record_bytes]
    check(got == wanted, "the last user's record: %r" % got)
    check(len(list(dbfread.DBF(path))) == 1200, "dbfread reads 1200 users")

    # A batch file runs commands in turn and stops at the first failure.
    write(os.path.join(C, "BBS", "NIGHTLY.BAT"),
          b"; nightly maintenance\r\nlist 2\r\nadd-area 6 \"New uploads\" C:\\UP\r\nlist 9\r\nareas\r\n")
    lines, error = manager("batch", "C:\\BBS\\NIGHTLY.BAT", status=1)
    expect_lines(lines, ["added\t6\tNew uploads\tC:\\UP"], "batch output")
    check("there is no area 9" in error, error)

    real_board_commands()

    for failure in failures:
        print("FAILED", failure)
    print("%d failures" % len(failures))
    return 1 if failures else 0


sys.exit(main())
