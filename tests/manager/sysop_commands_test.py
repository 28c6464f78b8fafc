#!/usr/bin/python3
"""The sysop's batch commands on a board of archives made by the real archivers (zip, lha, arj,
7z): uploads checked before they go in (a name another area has, the same bytes as a file of an
area, archives cut off, damaged or fake), refused, held or accepted, with the uploader from the
upload log; and the bytes every command writes (the lists, FILES.CRC, the logs, the folders).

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


def main():
    upload_checks()
    for failure in failures:
        print("FAILED", failure)
    print("%d failed" % len(failures))
    return 1 if failures else 0


sys.exit(main())
