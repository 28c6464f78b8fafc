#!/usr/bin/python3
"""Two nodes on one table: two doslayer runs of node.lua at once on the same folder.

Node A locks a record, B is refused it and FLOCK, and locks another; once A lets go, B locks
the record, reads A's change again under its lock and locks the file; A's append (NETERR()) and
record lock are refused until B lets go, then A appends and B sees the record. An EXCLUSIVE USE
is refused (NETERR()) while the other node has the table open, and a shared USE while the other
has it EXCLUSIVE.

    two_nodes_test.py DOSLAYER SOURCE_FOLDER WORK_FOLDER
"""
import os
import shutil
import subprocess
import sys

DOSLAYER, SOURCE, WORK = sys.argv[1], sys.argv[2], sys.argv[3]
NODE = os.path.join(SOURCE, "node.lua")


def command(*words):
    return [DOSLAYER, "run", "--frontend=headless", "--drive=C:" + WORK] + list(words)


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    setup = subprocess.run(command(NODE, "setup"), capture_output=True, text=True)
    if setup.returncode != 0:
        print("setup failed:", setup.stderr)
        return 1
    nodes = {role: subprocess.Popen(command(NODE, role), stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, text=True)
             for role in ("A", "B")}
    failed = False
    for role, process in nodes.items():
        try:
            _, errors = process.communicate(timeout=60)
        except subprocess.TimeoutExpired:
            for other in nodes.values():
                other.kill()
            print("node %s did not finish" % role)
            return 1
        if process.returncode != 0:
            print("node %s: exit %d, %s" % (role, process.returncode, errors))
            failed = True
    return 1 if failed else 0


sys.exit(main())
