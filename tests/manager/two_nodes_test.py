#!/usr/bin/python3
"""Two nodes at once: two doslayer runs of the batch commands on the same drive folder.

Each node runs a batch of 200 operations on areas 1 and 2 and the same users: it imports area 1,
renames its own file there, moves it to area 2 and records a download of it by the same user as
the other node. Afterwards every change of both is present exactly once: each file is in area 2
once, listed once with one download, area 1 is empty, the uploads and downloads add up, the upload
log has each file once, and the lists parse.

    two_nodes_test.py DOSLAYER MAIN_LUA WORK_FOLDER
"""
import os
import shutil
import subprocess
import sys

DOSLAYER, MAIN, WORK = sys.argv[1], sys.argv[2], sys.argv[3]
ROUNDS = 50  # four operations a round: 200 a node
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def batch_command(*words, expect=0):
    result = subprocess.run([DOSLAYER, "run", "--frontend=headless", "--drive=C:" + WORK, MAIN,
                             "C:\\BBS\\AREAS.CFG"] + list(words), capture_output=True)
    check(result.returncode == expect, "%s: exit %d, %s" % (" ".join(words), result.returncode,
                                                             result.stderr.decode("cp437")))
    return result.stdout.decode("cp437").splitlines()


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    for folder in ("BBS", "A1", "A2"):
        os.makedirs(os.path.join(WORK, folder))
    batch_command("add-area", "1", "Incoming", "C:\\A1")
    batch_command("add-area", "2", "Released", "C:\\A2")
    sizes = {}
    for node in (1, 2):
        lines = []
        for round_number in range(1, ROUNDS + 1):
            original, renamed = "N%dF%d.TXT" % (node, round_number), "N%dR%d.TXT" % (node, round_number)
            body = "node %d file %d\n" % (node, round_number) * round_number
            with open(os.path.join(WORK, "A1", original), "w") as file:
                file.write(body)
            sizes[renamed] = len(body)
            lines += ["import 1 NODE%d" % node, "rename 1 %s %s" % (original, renamed),
                      "move %s 1 2" % renamed, "download 2 %s SHARED" % renamed]
        with open(os.path.join(WORK, "BBS", "NODE%d.BAT" % node), "w") as batch:
            batch.write("\r\n".join(lines) + "\r\n")
    nodes = [subprocess.Popen([DOSLAYER, "run", "--frontend=headless", "--drive=C:" + WORK, MAIN,
                               "C:\\BBS\\AREAS.CFG", "batch", "C:\\BBS\\NODE%d.BAT" % node],
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
             for node in (1, 2)]
    for node, process in enumerate(nodes, 1):
        _, errors = process.communicate(timeout=240)
        check(process.returncode == 0, "node %d: exit %d, %s" % (node, process.returncode,
                                                                 errors.decode("cp437")))

    listed = [line.split("\t") for line in batch_command("list", "2")]
    names = [fields[0] for fields in listed]
    check(sorted(names) == sorted(sizes), "area 2 lists %d files, %d moved" % (len(names), len(sizes)))
    check(len(set(names)) == len(names), "a file is listed twice in area 2")
    check(all(fields[3] == "-" for fields in listed), "area 2 has new or offline files")
    check(batch_command("list", "1") == [], "area 1 is not empty: %s" % batch_command("list", "1"))
    with open(os.path.join(WORK, "A2", "FILES.BBS"), "rb") as list_file:
        records = list_file.read().split(b"\r\n")
    check(records[-1] == b"", "the list does not end with CR LF")
    counted = [record for record in records[:-1] if b" [01]" in record]
    check(len(counted) == len(sizes), "%d of %d records show one download" % (len(counted), len(sizes)))
    check(sorted(os.listdir(os.path.join(WORK, "A2"))) == sorted(list(sizes) + ["FILES.BBS"]),
          "area 2's folder: %s" % sorted(os.listdir(os.path.join(WORK, "A2"))))

    users = {fields[0]: fields for fields in (line.split("\t") for line in batch_command("users"))}
    uploads = sum(int(users.get("NODE%d" % n, [0, 0, 0])[2]) for n in (1, 2))
    check(uploads == len(sizes), "%d uploads credited for %d files" % (uploads, len(sizes)))
    shared = users.get("SHARED", ["", "", "0", "0", "0", "0"])
    check(int(shared[4]) == len(sizes), "SHARED has %s downloads" % shared[4])
    check(int(shared[5]) == sum(sizes.values()), "SHARED downloaded %s bytes" % shared[5])
    with open(os.path.join(WORK, "BBS", "UPLOADS.LOG"), "rb") as log:
        logged = [line.split(b" ")[4].decode() for line in log.read().splitlines()]
    check(sorted(logged) == sorted(n.replace("R", "F", 1) for n in sizes),
          "the upload log has %d lines for %d files" % (len(logged), len(sizes)))
    check(not os.path.exists(os.path.join(WORK, "BBS", "ERRORS.LOG")),
          "errors were logged: %s" % (open(os.path.join(WORK, "BBS", "ERRORS.LOG")).read()
                                      if os.path.exists(os.path.join(WORK, "BBS", "ERRORS.LOG"))
                                      else ""))
    for failure in failures:
        print("FAILED", failure)
    print("%d failures" % len(failures))
    return 1 if failures else 0


sys.exit(main())
