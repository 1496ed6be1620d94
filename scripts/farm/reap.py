"""reap.py COMMAND [ARG]...: runs COMMAND so that nothing it starts can
outlive it unnoticed.

Daemons leave their parent (munged, slurmctld, slurmd and each job's
slurmstepd all do), so once they are gone from the process tree no one
would see one that was never stopped. This program makes itself the
"child subreaper" of all COMMAND starts (prctl(2)): a process that leaves
its parent becomes its child instead of init's. When COMMAND ends, any
child still here is named, stopped (SIGTERM, then SIGKILL) and counted as
a failure. COMMAND's exit status is passed on otherwise.

SIGINT, SIGTERM and SIGHUP are passed to COMMAND, which is to stop what it
started; this program then checks that it did.
"""

import ctypes
import os
import signal
import sys
import time

PR_SET_CHILD_SUBREAPER = 36


def become_subreaper():
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        raise OSError(ctypes.get_errno(), "prctl(PR_SET_CHILD_SUBREAPER)")


def children():
    """{pid: command line} of this process's children that still run."""
    me = os.getpid()
    found = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat", encoding="utf-8", errors="replace") as file:
                stat = file.read()
            # "pid (comm) state ppid ...": comm may hold spaces and ')'.
            fields = stat[stat.rindex(")") + 2:].split()
            if int(fields[1]) != me or fields[0] == "Z":
                continue
            with open(f"/proc/{name}/cmdline", "rb") as file:
                command = file.read().replace(b"\0", b" ").decode(errors="replace").strip()
        except (OSError, ValueError, IndexError):
            continue  # gone meanwhile
        found[int(name)] = command or fields[0]
    return found


def reap_zombies():
    try:
        while os.waitpid(-1, os.WNOHANG)[0] != 0:
            pass
    except ChildProcessError:
        pass


def stop_leftovers(name):
    """Stops what outlived the command; True if anything did."""
    left = children()
    if not left:
        return False
    for pid, command in sorted(left.items()):
        print(f"{name}: process {pid} outlived the run: {command}", file=sys.stderr)
    for sig, grace in ((signal.SIGTERM, 10.0), (signal.SIGKILL, 5.0)):
        for pid in children():
            try:
                os.kill(pid, sig)
            except ProcessLookupError:
                pass
        deadline = time.monotonic() + grace
        while time.monotonic() < deadline:
            reap_zombies()
            if not children():
                return True
            time.sleep(0.1)
    for pid, command in sorted(children().items()):
        print(f"{name}: process {pid} could not be stopped: {command}", file=sys.stderr)
    return True


def main(argv):
    name = os.path.basename(argv[0])
    if len(argv) < 2:
        print(f"usage: {name} COMMAND [ARG]...", file=sys.stderr)
        return 2
    become_subreaper()
    command = os.fork()
    if command == 0:
        try:
            os.execvp(argv[1], argv[1:])
        finally:
            os._exit(127)

    def pass_on(signum, _frame):
        try:
            os.kill(command, signum)
        except ProcessLookupError:
            pass

    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, pass_on)

    # Every child is waited for, so that a stopped daemon does not linger
    # as a zombie that still answers kill -0.
    while True:
        pid, status = os.wait()
        if pid == command:
            break
    status = os.waitstatus_to_exitcode(status)
    if status < 0:
        status = 128 - status
    reap_zombies()
    if stop_leftovers(name):
        return status or 1
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
