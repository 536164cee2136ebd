"""The verdicts of tools/wine_exec.sh: small Windows programs end in every way a
test program can, and the script must pass exactly those that ended through
their own Windows exit with code 0, whatever the program's file name, and say
nothing of a pass (one whose Unix side Wine's server killed after the end
included); a GoogleTest program passes only when it ran a test, and GTEST_*
settings its caller exported do not reach it; a relay that never starts fails the run with Wine's own word on why.
And a test program run on two Wine prefixes at once works in a scratch folder of
each prefix.
  check_verdicts.py --tools DIR --probe verdict_probe.exe --gtest-probe verdict_googletest_probe.exe
                    --fake-relay fake_exit_code_relay.exe --relay-never-starts needs_absent_dll.exe --work DIR"""

import argparse
import concurrent.futures
import os
import re
import shutil
import signal
import subprocess
import sys
import uuid

from exit_hold import ExitHold
import wine_exec_runs as runs

PASS = "pass"
FAIL = "fail"
HOLD_BACKSTOP = 60
# The script's own limit on a program sent a signal from outside: 32-bit Wine 8.0
# turns an outside SIGABRT into an assertion failure whose unhandled end spins for
# ever (seen on an AMD EPYC, 4 runs of 4 under load; another run ended by SIGSEGV),
# and only the limit ends that run. Far above a signalled program's end otherwise.
SIGNALLED_LIMIT = 90
# Copies of the probe: Wine names a process after the first 15 bytes of its UTF-8
# file name, and reads a name that is not UTF-8 (an unconverted Shift-JIS one)
# with U+FFFD in place of its bad bytes.
JAPANESE_NAME = "試験プログラム一号.exe"
SHIFT_JIS_NAME = os.fsdecode("試験プログラム二号.exe".encode("cp932"))

# (what the program does, program, arguments, end signs given to the script, how
# it is ended from outside, verdict): the verdict is PASS, FAIL, or the exit status
# the script must give. A SIGSEGV sent from outside is no row: under Wine it ends
# no program (it only cuts a wait short), so the script has nothing to decide.
END_LINE = ["--end-line", "all done"]
ROWS = [
    ("ends with 0", "probe", ["exit", "0"], [], None, PASS),
    ("ends with 1", "probe", ["exit", "1"], [], None, 1),
    ("ends with 3", "probe", ["exit", "3"], [], None, 3),
    ("ends with 255", "probe", ["exit", "255"], [], None, 255),
    ("ends with 256", "probe", ["exit", "256"], [], None, FAIL),
    ("ends with 512", "probe", ["exit", "512"], [], None, FAIL),
    ("ends with 65536", "probe", ["exit", "65536"], [], None, FAIL),
    ("ends with 0xC0000100", "probe", ["exit", "0xC0000100"], [], None, FAIL),
    ("an access violation", "probe", ["access-violation"], [], None, FAIL),
    ("abort()", "probe", ["abort"], [], None, FAIL),
    ("std::terminate", "probe", ["terminate"], [], None, FAIL),
    ("a stack overflow", "probe", ["overflow"], [], None, FAIL),
    ("end line: written, then ends with 0", "probe", ["say", "all done", "0"], END_LINE, None, PASS),
    ("end line: ends with 0 without it", "probe", ["say", "all done?", "0"], END_LINE, None, FAIL),
    ("end line: Unix process killed by SIGKILL", "probe", ["wait"], END_LINE, signal.SIGKILL, FAIL),
    ("end line in a file it does not write", "probe", ["say", "all done", "0"],
     END_LINE + ["--end-line-file", "{work}/{token}.log"], None, FAIL),
    ("a child ends by itself 2 s after the program's end", "probe", ["leave-brief-child"], [], None, PASS),
    ("a program named in Japanese ends with 0", "japanese", ["exit", "0"], [], None, PASS),
    ("a program named in Shift-JIS ends with 0", "shift-jis", ["exit", "0"], [], None, PASS),
    ("GoogleTest: every test passes", "gtest", ["--gtest_filter=VerdictProbe.Passes"], [], None, PASS),
    ("GoogleTest: a failed expectation", "gtest", ["--gtest_filter=VerdictProbe.FailsAnExpectation"], [], None, 1),
    ("GoogleTest: a stack overflow in a test", "gtest", ["--gtest_filter=VerdictProbe.OverflowsItsStack"], [], None,
     FAIL),
    ("GoogleTest: exit(0) in a test", "gtest", ["--gtest_filter=VerdictProbe.ExitsWithZeroMidRun"], [], None, FAIL),
    ("GoogleTest: Unix process killed by SIGKILL", "gtest", ["--gtest_filter=VerdictProbe.WaitsUntilKilled"], [],
     signal.SIGKILL, FAIL),
    ("GoogleTest: Unix process killed by SIGTERM", "gtest", ["--gtest_filter=VerdictProbe.WaitsUntilKilled"], [],
     signal.SIGTERM, FAIL),
    ("GoogleTest: Unix process sent SIGABRT", "gtest", ["--gtest_filter=VerdictProbe.WaitsUntilKilled"], [],
     signal.SIGABRT, FAIL),
    ("GoogleTest: exit(0) in a test after a child test ran", "gtest",
     ["--gtest_filter=VerdictProbe.ExitsWithZeroAfterAChildRan"], [], None, FAIL),
    ("GoogleTest: killed by SIGKILL after a child test ran", "gtest",
     ["--gtest_filter=VerdictProbe.WaitsUntilKilledAfterAChildRan"], [], signal.SIGKILL, FAIL),
    # The exit waits for a thread's start: the line comes a second after the exit began.
    ("GoogleTest: exits while a thread is held in its start", "gtest",
     ["--gtest_filter=VerdictProbe.ExitsWhileAThreadIsHeldInItsStart"], ["--end-line", "resuming the held thread"],
     None, PASS),
    # The exit's wait gives up at its backstop (2 s, which the test sets) and fails the program with 3.
    ("GoogleTest: leaves a thread suspended at its exit", "gtest", ["--gtest_filter=VerdictProbe.LeavesAThreadSuspended"],
     [], None, 3),
    ("GoogleTest: a DLL faults in its detach at the exit", "gtest",
     ["--gtest_filter=VerdictProbe.LoadsADllThatFaultsAtTheExit"], [], None, FAIL),
    ("GoogleTest: its filter matches no test", "gtest", ["--gtest_filter=NoSuchTest.*"], [], None, FAIL),
    ("GoogleTest: the caller exported GTEST_* settings", "gtest", ["--gtest_filter=VerdictProbe.Passes"], [], None,
     PASS),
    ("a report without digits", "fake relay", ["no-digits"], [], None, FAIL),
    ("no report", "fake relay", ["no-report"], [], None, FAIL),
    ("a relay that never starts (a DLL it needs is missing)", "relay never starts", ["exit", "0"], [], None, FAIL),
    ("ends with 0, its Unix side then killed by Wine's server", "probe", ["exit-when-told"], [], "hold", PASS),
]
# What the script's output must hold besides the verdict: Wine's own message on
# why the relay did not start (its error messages stay on in the relay's process).
SAID = {"a relay that never starts (a DLL it needs is missing)": "harness_absent.dll",
        "GoogleTest: the caller exported GTEST_* settings": "[  PASSED  ] 1 test."}
# The caller's environment of a run besides the script's own settings: the
# shards would leave the program's one test to the other shard (none run here).
CALLER_SETTINGS = {"GoogleTest: the caller exported GTEST_* settings":
                   {"GTEST_FILTER": "NoSuchTest.*", "GTEST_TOTAL_SHARDS": "2", "GTEST_SHARD_INDEX": "1"}}


def run_row(row, args):
    """(the script's exit status, a failure message or None)."""
    what, kind, arguments, signs, ended_by, want = row
    token = "row-" + uuid.uuid4().hex
    signs = [sign.format(work=args.work, token=token) for sign in signs]
    tools = args.tools
    program = {"gtest": args.gtest_probe, "japanese": os.path.join(args.work, JAPANESE_NAME),
               "shift-jis": os.path.join(args.work, SHIFT_JIS_NAME)}.get(kind, args.probe)
    if kind in ("fake relay", "relay never starts"):
        relay = args.fake_relay if kind == "fake relay" else args.relay_never_starts
        tools = runs.tools_with_relay(args.tools, relay, os.path.join(args.work, token))
    go = os.path.join(args.work, token + ".go")
    if ended_by == "hold":
        arguments = arguments + ["Z:" + go.replace("/", "\\")]
    limit = {"KORVO_WINE_TIME_LIMIT": str(SIGNALLED_LIMIT)} if ended_by not in (None, "hold") else {}
    run = runs.start(tools, program, arguments + [token], token, signs, **limit, **CALLER_SETTINGS.get(what, {}))
    note = ""
    if ended_by == "hold":
        if runs.wait_for_line(run, "ready") is None:
            return None, "the program ended before it was ready"
        pid = runs.wait_for_program_pid(program, token)
        if pid is None:
            return None, "the program's Unix process was not found"
        hold = ExitHold(pid)
        hold.attach()
        open(go, "w").close()
        killed = hold.held_until_killed(HOLD_BACKSTOP)
        if killed != signal.SIGKILL:
            note = " (its held Unix side was not killed by Wine's server: %s)" % killed
    elif ended_by is not None:
        if runs.wait_for_line(run, "waiting") is None:
            return None, "the program ended before it waited"
        pid = runs.wait_for_program_pid(program, token)
        if pid is None:
            return None, "the program's Unix process was not found"
        os.kill(pid, ended_by)
    status, out = runs.finish(run)
    if status is None:
        runs.kill_left(runs.left_running(token))
        return None, "the script did not end within %d s" % runs.RUN_BACKSTOP
    right = status == 0 if want == PASS else status != 0 if want == FAIL else status == want
    if what in SAID and SAID[what] not in out:
        note += " (the output does not name %s)" % SAID[what]
    if want == PASS and "wine_exec:" in out:
        # A pass says nothing: the game command takes any line of the script's for a failure.
        note += " (the script said something of a pass)"
    if right and not note:
        return status, None
    return status, "not %s%s\n%s" % ("a pass" if want == PASS else "a failure" if want == FAIL else want, note,
                                     out.strip())


def folder_of_run(args, **extra):
    """(the folder the GoogleTest probe says it works in, its run's output)."""
    token = "folder-" + uuid.uuid4().hex
    run = runs.start(args.tools, args.gtest_probe, ["--gtest_filter=VerdictProbe.SaysItsFolder", token], token,
                     **extra)
    status, out = runs.finish(run)
    if status is None:
        runs.kill_left(runs.left_running(token))
    folders = [line[len("folder: "):].strip() for line in out.splitlines() if line.startswith("folder: ")]
    return (folders[0] if status == 0 and len(folders) == 1 else None), out


def scratch_folder_per_prefix(args):
    """A test program run on two prefixes at once (two desktops' window tests of one
    tree) works in a folder of each prefix under its scratch folder: sharing one,
    the runs recreated each other's log and rewrote each other's child results.
    The second prefix is the plain one again, named through a link (the folder
    follows the prefix's path, and the desktops 1 to N are the window tests'). A
    failure message, or None."""
    plain = subprocess.run(["bash", os.path.join(args.tools, "wine_prefix.sh"), "--env", "win32"], env=runs.run_env(""),
                           capture_output=True, text=True).stdout
    root = os.path.dirname(re.search(r'^export WINEPREFIX="(.*)"$', plain, re.M).group(1))
    alias = os.path.join(args.work, "prefixes-" + uuid.uuid4().hex)
    os.symlink(root, alias)
    try:
        with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
            (first, first_out), (second, second_out) = pool.map(
                lambda extra: folder_of_run(args, **extra), ({}, {"KORVO_WINE_ROOT": alias}))
    finally:
        os.remove(alias)
    scratch = ("Z:" + args.gtest_scratch.rstrip("/") + "/").replace("/", "\\").upper()
    if first is None or second is None:
        return "the probe did not say its folder:\n" + first_out + second_out
    if first.upper() == second.upper():
        return "both prefixes' runs worked in %s" % first
    for folder in (first, second):
        if not folder.upper().startswith(scratch):
            return "%s is not under the program's scratch folder %s" % (folder, scratch)
    return None


def main():
    parser = argparse.ArgumentParser()
    for name in ("--tools", "--probe", "--gtest-probe", "--gtest-scratch", "--fake-relay", "--relay-never-starts",
                 "--work"):
        parser.add_argument(name, required=True)
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    for name in (JAPANESE_NAME, SHIFT_JIS_NAME):
        shutil.copyfile(args.probe, os.path.join(args.work, name))
    # A few at a time: each run is mostly waiting for Wine.
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        results = list(pool.map(lambda row: run_row(row, args), ROWS))
    results.append((None, scratch_folder_per_prefix(args)))
    names = [row[0] for row in ROWS] + ["a test program on two prefixes at once: a folder each"]
    failed = 0
    for name, (status, failure) in zip(names, results):
        print("%-56s gave %-4s %s" % (name, status, "right" if failure is None else "WRONG: " + failure), flush=True)
        failed += failure is not None
    print("%d of %d rows right" % (len(names) - failed, len(names)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
