#!/usr/bin/python3
"""The sysop's batch commands on a board of archives made by the real archivers (zip, lha, arj,
7z): uploads checked before they go in (a name another area has, the same bytes as a file of an
area, archives cut off, damaged or fake), refused, held or accepted, with the uploader from the
upload log; the lists for callers, the statistics, the list's upkeep (sorted, cleaned,
descriptions read and wrapped again), copies, old files, conversion to ZIP (checked with unzip)
and a read-only CD-ROM area; and the bytes every command writes.

    sysop_commands_test.py DOSLAYER MAIN_LUA WORK_FOLDER
"""
import os
import shutil
import subprocess
import sys
import zlib

DOSLAYER, MAIN, WORK = sys.argv[1], sys.argv[2], sys.argv[3]
C = os.path.join(WORK, "c")
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def manager(*words, status=0):
    result = subprocess.run([DOSLAYER, "run", "--frontend=headless", "--drive=C:" + C, MAIN,
                             "C:\\BBS\\AREAS.CFG"] + list(words), capture_output=True)
    command = " ".join(words)
    error = result.stderr.decode("latin-1")
    check(result.returncode == status, "%s: exit %d, wanted %d (%s)"
          % (command, result.returncode, status, error.strip()))
    if status == 0:
        check(error == "", "%s wrote %r on standard error" % (command, error))
    else:
        check(error.count("\n") == 1, "%s: the reason is not one line: %r" % (command, error))
    return result.stdout.decode("latin-1").splitlines(), error.strip()


def path(*parts):
    return os.path.join(C, *parts)


def read(*parts):
    with open(path(*parts), "rb") as file:
        return file.read()


def write(data, *parts):
    with open(path(*parts), "wb") as file:
        file.write(data)


def expect(got, wanted, what):
    check(got == wanted, "%s:\n  got    %r\n  wanted %r" % (what, got, wanted))


def archive(tool, name, members):
    """An archive made by `tool` in a scratch folder from {member name: bytes}; its bytes."""
    scratch = os.path.join(WORK, "scratch")
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    for member, data in members.items():
        with open(os.path.join(scratch, member), "wb") as file:
            file.write(data)
    commands = {
        "zip": ["zip", "-q", "-X", name] + list(members),
        "lha": ["lha", "-aq", name] + list(members),
        "arj": ["arj", "a", "-y", name] + list(members),
        "7z": ["7z", "a", "-bd", "-y", name] + list(members),
    }
    subprocess.run(commands[tool], cwd=scratch, check=True, capture_output=True)
    with open(os.path.join(scratch, name), "rb") as file:
        return file.read()


def board():
    shutil.rmtree(WORK, ignore_errors=True)
    for folder in ("BBS", "A1", "A2", "U1"):
        os.makedirs(path(folder))
    write(b"; number|name|folder|format|upload folder|level|description\r\n"
          b"1|Uploads|C:\\A1|plain|C:\\U1|0|New uploads\r\n"
          b"2|Games|C:\\A2|plain||0|Games\r\n", "BBS", "AREAS.CFG")
    game = archive("zip", "GAME.ZIP", {"FILE_ID.DIZ": b"A space game\r\n",
                                       "GAME.EXE": b"MZ" + bytes(range(256)) * 40})
    write(game, "A2", "GAME.ZIP")
    write(b"GAME.ZIP     A space game\r\n", "A2", "FILES.BBS")
    return game


def upload_checks():
    game = board()
    # Another area's name with other bytes; the bytes of another area's file under a new name.
    write(archive("zip", "GAME.ZIP", {"FILE_ID.DIZ": b"Another game\r\n"}), "U1", "GAME.ZIP")
    write(game, "U1", "COPY.ZIP")
    # A ZIP cut off in the transfer, a fake ARJ, an LZH whose packed data was changed.
    write(game[:len(game) // 2], "U1", "CUT.ZIP")
    write(b"This text only says it is an archive.\r\n", "U1", "FAKE.ARJ")
    bad = bytearray(archive("lha", "BAD.LZH", {"FILE_ID.DIZ": b"Bad\r\n",
                                               "DATA.BIN": b"x" * 3000 + bytes(range(200))}))
    bad[len(bad) // 2] ^= 0xFF
    write(bytes(bad), "U1", "BAD.LZH")
    good = archive("lha", "GOOD.LZH", {"FILE_ID.DIZ": b"A good tool\r\n", "TOOL.COM": b"\xc3"})
    write(good, "U1", "GOOD.LZH")
    write(archive("7z", "SEVEN.7Z", {"FILE_ID.DIZ": b"Seven\r\n", "S.TXT": b"s" * 500}),
          "U1", "SEVEN.7Z")
    write(archive("arj", "TOOLS.ARJ", {"FILE_ID.DIZ": b"Tools\r\n", "T.TXT": b"t" * 800}),
          "U1", "TOOLS.ARJ")
    # The board logged who uploaded GOOD.LZH.
    write(b"2026-12-23 10:00:00 area 1 GOOD.LZH %d bytes by Jane Doe\r\n" % len(good),
          "BBS", "UPLOADS.LOG")

    lines, error = manager("import", "1", status=1)
    imported = [line for line in lines if not line.startswith("refused")]
    expect(imported, ["GOOD.LZH\t%d\tA good tool" % len(good),
                      "SEVEN.7Z\t%d\tSeven" % os.path.getsize(path("A1", "SEVEN.7Z")),
                      "TOOLS.ARJ\t%d\tTools" % os.path.getsize(path("A1", "TOOLS.ARJ"))],
           "the uploads that passed")
    refused = dict((line.split("\t")[1], line.split("\t")[2]) for line in lines
                   if line.startswith("refused"))
    expect(sorted(refused), ["BAD.LZH", "COPY.ZIP", "CUT.ZIP", "FAKE.ARJ", "GAME.ZIP"],
           "the uploads refused")
    check(refused.get("GAME.ZIP") == "area 2 has a file GAME.ZIP", refused.get("GAME.ZIP"))
    check(refused.get("COPY.ZIP") == "the same bytes as GAME.ZIP in area 2",
          refused.get("COPY.ZIP"))
    for name in ("CUT.ZIP", "FAKE.ARJ", "BAD.LZH"):
        check(refused.get(name, "").startswith("the archive fails its test: "),
              "%s: %s" % (name, refused.get(name)))
    check("CRC" in refused.get("BAD.LZH", "") or "damaged" in refused.get("BAD.LZH", ""),
          refused.get("BAD.LZH"))
    check(error.startswith("5 uploads refused (--accept takes them, --hold holds them): "), error)
    expect(sorted(os.listdir(path("U1"))), ["BAD.LZH", "COPY.ZIP", "CUT.ZIP", "FAKE.ARJ",
                                            "GAME.ZIP"], "the refused uploads wait on")
    expect(read("A1", "FILES.BBS"),
           b"GOOD.LZH     A good tool\r\nSEVEN.7Z     Seven\r\nTOOLS.ARJ    Tools\r\n",
           "area 1's list: the three that passed")
    log = read("BBS", "ERRORS.LOG").decode("latin-1")
    for name in refused:
        check(("import into area 1 %s: refused: %s" % (name, refused[name])) in log,
              "%s is not logged as refused:\n%s" % (name, log))
    uploads_log = read("BBS", "UPLOADS.LOG").decode("latin-1")
    check("area 1 GOOD.LZH %d bytes by Jane Doe" % len(good) in uploads_log.splitlines()[-3],
          uploads_log)
    check(uploads_log.splitlines()[-1].endswith("TOOLS.ARJ %d bytes by Sysop"
                                                % os.path.getsize(path("A1", "TOOLS.ARJ"))),
          uploads_log)
    users, _ = manager("users")
    check(any(line.startswith("Jane Doe\t0\t1\t%d\t" % len(good)) for line in users), users)
    # The index beside the configuration: every file of the areas with its CRC-32.
    index = read("BBS", "FILES.CRC").decode("latin-1").splitlines()
    check(index[0].startswith(";"), index[0])
    check("2|GAME.ZIP|%d|" % len(game) in index[1] and
          index[1].endswith("|%08X" % zlib.crc32(game)), index)

    lines, _ = manager("import", "1", "--hold")
    held = sorted(line.split("\t")[1] for line in lines if line.startswith("held"))
    expect(held, ["BAD.LZH", "COPY.ZIP", "CUT.ZIP", "FAKE.ARJ", "GAME.ZIP"], "held")
    check(all(line.split("\t")[2] == "C:\\BBS\\HOLD\\" + line.split("\t")[1]
              for line in lines if line.startswith("held")), lines)
    expect(os.listdir(path("U1")), [], "nothing waits after --hold")
    expect(read("BBS", "HOLD", "COPY.ZIP"), game, "a held upload keeps its bytes")
    check("import into area 1 COPY.ZIP: held in C:\\BBS\\HOLD: the same bytes as GAME.ZIP in "
          "area 2" in read("BBS", "ERRORS.LOG").decode("latin-1"), "the hold is logged")

    shutil.move(path("BBS", "HOLD", "COPY.ZIP"), path("U1", "COPY.ZIP"))
    lines, _ = manager("import", "1", "Bob", "--accept")
    expect(lines, ["COPY.ZIP\t%d\tA space game" % len(game)], "accepted anyway")
    check(read("A1", "FILES.BBS").endswith(b"COPY.ZIP     A space game\r\n"),
          read("A1", "FILES.BBS"))
    check("import into area 1 COPY.ZIP: accepted anyway: the same bytes as GAME.ZIP in area 2"
          in read("BBS", "ERRORS.LOG").decode("latin-1"), "the acceptance is logged")
    check(read("BBS", "UPLOADS.LOG").decode("latin-1").splitlines()[-1].endswith(
        "area 1 COPY.ZIP %d bytes by Bob" % len(game)), "credited to the name given")
    _, error = manager("import", "1", "--accept", "--hold", status=1)
    check("--accept and --hold exclude each other" in error, error)


def stamp(when, *parts):
    """Gives a file of the board a modification time ("YYYY-MM-DD HH:MM:SS", local)."""
    import datetime
    moment = datetime.datetime.strptime(when, "%Y-%m-%d %H:%M:%S").timestamp()
    os.utime(path(*parts), (moment, moment))


def lists_for_callers():
    board()
    write(b"*** The Example BBS ***\r\n", "BBS", "LISTHEAD.TXT")
    write(archive("zip", "OLD.ZIP", {"FILE_ID.DIZ": b"Old\r\n"}), "A2", "OLD.ZIP")
    write(b"GAME.ZIP     [12] A space game with a very long description that goes on and on "
          b"past the width\r\n             second line\r\nOLD.ZIP      Old tool\r\n"
          b"GONE.ZIP     [99] Not on disk\r\n", "A2", "FILES.BBS")
    stamp("2026-12-20 10:00:00", "A2", "GAME.ZIP")
    stamp("1995-03-01 08:00:00", "A2", "OLD.ZIP")
    lines, _ = manager("newfiles", "C:\\BBS\\NEW.TXT", "--since=2026-12-01", "--width=60")
    expect(lines, ["written\tC:\\BBS\\NEW.TXT\t1 file\t%d bytes\t1 area"
                   % os.path.getsize(path("A2", "GAME.ZIP"))], "newfiles")
    text = read("BBS", "NEW.TXT").decode("cp437")
    made = text.splitlines()[2][-10:]
    size = os.path.getsize(path("A2", "GAME.ZIP"))
    expect(text, "\r\n".join([
        "*** The Example BBS ***",
        "=" * 60,
        " New files since 2026-12-01" + " " * (60 - 27 - 15 - 2) + " made " + made,
        "=" * 60,
        "",
        " Area 2  Games - Games",
        " " + "-" * 58,
        "GAME.ZIP     %8d  12-20-26  [12]  A space game with a" % size,
        " " * 39 + "very long description",
        " " * 39 + "that goes on and on",
        " " * 39 + "past the width",
        " " * 39 + "second line",
        " 1 file, %d bytes in this area" % size,
        "",
        "=" * 60,
        " 1 file, %d bytes in 1 area" % size,
        "=" * 60, ""]), "NEWFILES")
    lines, _ = manager("allfiles", "C:\\BBS\\ALL.TXT", "--areas=2")
    text = read("BBS", "ALL.TXT").decode("cp437")
    check("OLD.ZIP" in text and "GONE.ZIP" not in text and " 2 files, " in text, text)
    _, error = manager("allfiles", "C:\\BBS\\ALL.TXT", "--areas=9", status=1)
    check("there is no area 9" in error, error)
    _, error = manager("newfiles", "C:\\BBS\\NEW.TXT", "--since=2026-13-01", status=1)
    check("is not YYYY-MM-DD" in error, error)
    # The statistics and the top downloads, from the counters.
    lines, _ = manager("stats")
    both = size + os.path.getsize(path("A2", "OLD.ZIP"))
    expect(lines, ["1\tUploads\t0\t0\t0\t-",
                   "2\tGames\t2\t%d\t111\tGONE.ZIP 99" % both,
                   "all\t\t2\t%d\t111\t" % both], "stats: GONE.ZIP's counter counts, not its file")
    lines, _ = manager("top", "2")
    expect(lines, ["1\t2\tGONE.ZIP\t99\tNot on disk",
                   "2\t2\tGAME.ZIP\t12\tA space game with a very long description that goes "
                   "on and on past the width"], "top")


def list_upkeep():
    board()
    os.makedirs(path("A3"))
    write(b"; number|name|folder|format|upload folder|level|description\r\n"
          b"1|Uploads|C:\\A1|plain|C:\\U1|0|New uploads\r\n"
          b"2|Games|C:\\A2|plain||0|Games\r\n"
          b"3|Sized|C:\\A3|sized||0|Sized list\r\n", "BBS", "AREAS.CFG")
    listing = (b"=== Games ===\r\n"
               b"ZED.ZIP      Zed, the last\r\n"
               b"             its second line\r\n"
               b"-- banner between --\r\n"
               b"ALPHA.ZIP    Alpha first\r\n"
               b"GAME.ZIP     A space game\r\n"
               b"GONE.ZIP     [05] Gone for good\r\n"
               b"\x1a")
    write(listing, "A2", "FILES.BBS")
    for name, when in (("ZED.ZIP", "2020-01-01 12:00:00"), ("ALPHA.ZIP", "2026-12-01 12:00:00")):
        write(archive("zip", name, {"FILE_ID.DIZ": name.encode() + b" inside\r\n",
                                    "X.TXT": b"x" * 100}), "A2", name)
        stamp(when, "A2", name)
    stamp("1999-01-01 12:00:00", "A2", "GAME.ZIP")
    lines, _ = manager("sort", "2", "name")
    expect(lines, ["sorted\t2\tname"], "sort")
    expect(read("A2", "FILES.BBS"),
           b"=== Games ===\r\nALPHA.ZIP    Alpha first\r\n-- banner between --\r\n"
           b"GAME.ZIP     A space game\r\nGONE.ZIP     [05] Gone for good\r\n"
           b"ZED.ZIP      Zed, the last\r\n             its second line\r\n\x1a",
           "sorted by name: the text lines where they stand, each record with its lines")
    expect(manager("sort", "2", "name")[0], ["in order\t2\tname"], "sorted again")
    manager("sort", "2", "date")
    check(read("A2", "FILES.BBS").split(b"\r\n")[1].startswith(b"ALPHA.ZIP"),
          "newest first: %r" % read("A2", "FILES.BBS"))
    expect(manager("clean", "2", "--mark")[0], ["marked\t2\tGONE.ZIP"], "clean --mark")
    check(b"GONE.ZIP     [05] (offline) Gone for good\r\n" in read("A2", "FILES.BBS"),
          read("A2", "FILES.BBS"))
    before = read("A2", "FILES.BBS")
    expect(manager("clean", "2")[0], ["removed\t2\tGONE.ZIP"], "clean")
    expect(read("A2", "FILES.BBS"), before.replace(b"GONE.ZIP     [05] (offline) Gone for good"
                                                   b"\r\n", b""), "only the offline record went")
    lines, _ = manager("reread", "2", "*.ZIP")
    expect(sorted(lines), ["reread\t2\tALPHA.ZIP", "reread\t2\tZED.ZIP"],
           "reread: GAME.ZIP's description is its FILE_ID.DIZ already")
    check(b"ZED.ZIP      ZED.ZIP inside\r\n" in read("A2", "FILES.BBS") and
          b"its second line" not in read("A2", "FILES.BBS"), read("A2", "FILES.BBS"))
    write(b"LONG.TXT     one two three four five six seven eight nine ten eleven twelve\r\n",
          "A1", "FILES.BBS")
    write(b"long text", "A1", "LONG.TXT")
    expect(manager("reformat", "1", "20")[0], ["reformatted\t1\tLONG.TXT"], "reformat")
    expect(read("A1", "FILES.BBS"), b"LONG.TXT     one two three four\r\n"
                                    b"             five six seven eight\r\n"
                                    b"             nine ten eleven\r\n"
                                    b"             twelve\r\n", "wrapped at 20")
    # A copy: the file with its stamp, the record in the sized list's own form.
    lines, _ = manager("copy", "2", "3", "ZED.ZIP")
    expect(lines, ["copied\tZED.ZIP\t2\t3"], "copy")
    expect(read("A3", "ZED.ZIP"), read("A2", "ZED.ZIP"), "the copy's bytes")
    check(os.path.getmtime(path("A3", "ZED.ZIP")) == os.path.getmtime(path("A2", "ZED.ZIP")),
          "the copy keeps the stamp")
    check(read("A3", "FILES.BBS") == b"ZED.ZIP           %d  01-01-20  ZED.ZIP inside\r\n"
          % os.path.getsize(path("A2", "ZED.ZIP")), read("A3", "FILES.BBS"))
    _, error = manager("copy", "2", "3", "ZED.ZIP", status=1)
    check("area 3 has a file ZED.ZIP already" in error, error)
    # The files older than 365 days: listed, then moved.
    lines, _ = manager("age", "2", "365", "list")
    expect(lines, ["older\t2\tZED.ZIP", "older\t2\tGAME.ZIP"], "age list, in list order")
    lines, _ = manager("age", "2", "365", "move", "1")
    expect(lines, ["moved\tZED.ZIP\t2\t1", "moved\tGAME.ZIP\t2\t1"], "age move")
    check(sorted(os.listdir(path("A1"))) == ["FILES.BBS", "GAME.ZIP", "LONG.TXT", "ZED.ZIP"],
          os.listdir(path("A1")))


def conversion():
    board()
    arj = archive("arj", "TOOLS.ARJ", {"FILE_ID.DIZ": b"Tools from ARJ\r\n",
                                       "T.TXT": b"tools " * 300})
    write(arj, "A1", "TOOLS.ARJ")
    stamp("1996-05-04 03:02:00", "A1", "TOOLS.ARJ")
    write(b"TOOLS.ARJ    Tools from ARJ\r\n", "A1", "FILES.BBS")
    write(b"Downloaded from the Example BBS\r\n", "BBS", "BBSAD.TXT")
    lines, _ = manager("zip", "1", "TOOLS.ARJ")
    expect(lines, ["converted\t1\tTOOLS.ARJ\tTOOLS.ZIP\t3"], "zip")
    expect(sorted(os.listdir(path("A1"))), ["FILES.BBS", "TOOLS.ZIP"], "the ARJ gave way")
    expect(read("A1", "FILES.BBS"), b"TOOLS.ZIP    Tools from ARJ\r\n", "the record follows")
    check(os.path.getmtime(path("A1", "TOOLS.ZIP")) ==
          __import__("datetime").datetime(1996, 5, 4, 3, 2).timestamp(), "the ZIP keeps the date")
    listing = subprocess.run(["unzip", "-Z1", path("A1", "TOOLS.ZIP")], capture_output=True,
                             check=True).stdout.decode().split()
    expect(listing, ["FILE_ID.DIZ", "T.TXT", "BBSAD.TXT"], "the ZIP's members, as unzip lists them")
    test = subprocess.run(["unzip", "-t", path("A1", "TOOLS.ZIP")], capture_output=True)
    check(test.returncode == 0 and b"No errors detected" in test.stdout, test.stdout)
    member = subprocess.run(["unzip", "-p", path("A1", "TOOLS.ZIP"), "T.TXT"],
                            capture_output=True, check=True).stdout
    expect(member, b"tools " * 300, "a member's bytes")
    write(b"this is no archive", "A1", "BAD.LZH")
    write(read("A1", "FILES.BBS") + b"BAD.LZH      Bad\r\n", "A1", "FILES.BBS")
    before = read("A1", "FILES.BBS")
    _, error = manager("zip", "1", "BAD.LZH", status=1)
    check("BAD.LZH cannot be repacked" in error, error)
    expect(read("A1", "FILES.BBS"), before, "a failed conversion leaves the list")
    expect(sorted(os.listdir(path("A1"))), ["BAD.LZH", "FILES.BBS", "TOOLS.ZIP"],
           "and the folder")


def cdrom_area():
    board()
    os.makedirs(path("CD", "UTILS"))
    os.makedirs(path("CDLISTS", "4"))
    write(b"SWEEP.ARJ    Sweeper from the disc\r\nGONE.ZIP     Not on this disc\r\n",
          "CD", "UTILS", "FILES.BBS")
    write(archive("arj", "SWEEP.ARJ", {"FILE_ID.DIZ": b"Sweep\r\n"}), "CD", "UTILS", "SWEEP.ARJ")
    expect(manager("add-area", "4", "Disc", "C:\\CD\\UTILS", "--cdrom-list=C:\\CDLISTS\\4")[0],
           ["added\t4\tDisc\tC:\\CD\\UTILS"], "add-area of a CD-ROM")
    check(read("BBS", "AREAS.CFG").endswith(b"4|Disc|C:\\CD\\UTILS|plain||0||C:\\CDLISTS\\4\r\n"),
          read("BBS", "AREAS.CFG"))
    disc = read("CD", "UTILS", "FILES.BBS")
    expect(manager("download", "4", "SWEEP.ARJ", "Bob")[0],
           ["downloaded\t4\tSWEEP.ARJ\t1\tBob"], "a download counts in the list elsewhere")
    expect(read("CDLISTS", "4", "FILES.BBS"), disc.replace(b"SWEEP.ARJ    ", b"SWEEP.ARJ    [01] "),
           "the list in the list folder, from the disc's")
    for command in (["delete", "4", "SWEEP.ARJ"], ["zip", "4", "SWEEP.ARJ"],
                    ["copy", "1", "4", "*.*"], ["rename", "4", "SWEEP.ARJ", "S.ARJ"]):
        _, error = manager(*command, status=1)
        check("area 4 is read-only (a CD-ROM)" in error, "%s: %s" % (command, error))
    expect(read("CD", "UTILS", "FILES.BBS"), disc, "the disc's list is never written")
    expect(sorted(os.listdir(path("CD", "UTILS"))), ["FILES.BBS", "SWEEP.ARJ"], "nor its folder")


def main():
    upload_checks()
    lists_for_callers()
    list_upkeep()
    conversion()
    cdrom_area()
    for failure in failures:
        print("FAILED", failure)
    print("%d failed" % len(failures))
    return 1 if failures else 0


sys.exit(main())
