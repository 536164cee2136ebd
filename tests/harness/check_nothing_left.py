"""What a run of tools/wine_exec.sh leaves running: nothing, however it ends. A run
stopped at its time limit (the script's own, KORVO_WINE_TIME_LIMIT, or CTest's),
a script ended from outside alone (SIGKILL, SIGTERM) while its program waits with
a child of every kind running, or while it creates its Wine prefix, and a program
that ends with 0 while a child of every kind it can start runs on (a plain one,
detached, in a new console or process group, through cmd's start, a second
explorer, and one asking to leave the job: through the script, under CTest, and
through the window tests' runner), and a run whose output's reader has gone, each
checked for its verdict and for what is left: neither the Windows programs nor
the script's private X server may outlive the run. A test under CTest shows its
window on its own display, whatever KORVO_WINE_DISPLAY says. And the game command
(tools/show_game.py): beside a test and beside busy loops it shows its game's
first frame and ends only its own game; ended by SIGTERM or killed it leaves
nothing, and the next one shows the game; beside a copy of the game already
running on the prefix it says that the game refused a second instance, and so
does the window tests' runner, at once; a game that shows no frame fails it.
  check_nothing_left.py --tools DIR --probe verdict_probe.exe --game Velmora.exe --game-data DIR --work DIR"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import time
import uuid

import wine_exec_runs as runs
from cmake_quoting import cmake_quoted
from show_game import ask_windows_to_close, is_one_colour  # noqa: E402  (tools/, on the path through wine_exec_runs)
from xvfb_display import start_xvfb  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "game", "end_to_end"))
from x_session import XSession  # noqa: E402

OWN_LIMIT = 10
CTEST_LIMIT = 20
# A CTest test whose program leaves a child: its limit is far above the run's few
# seconds, so a test that waits for the child shows as a timeout.
LEFT_CHILD_CTEST_LIMIT = 120
# How long the game is held as it starts: a start slower than a busy machine's, so
# that a screenshot taken after a fixed delay would show no frame.
START_HOLD = 12
# How long a test's window stays (it is looked for on a display every 0.2 s).
EXPORTED_DISPLAY_WINDOW_MS = 4000
# The game command's wait for a first frame in its row without one.
NO_FRAME_BACKSTOP = 10
# A process killed at a script's end takes a moment to go (the script had left
# what it started running for 10-30 s).
KILLED_PROCESS_GRACE = 5
PLAY_VELMORA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "game", "end_to_end", "play_velmora.py")


def leftovers(token):
    left = runs.wait_until_gone(token)
    runs.kill_left(left)
    return ["left running: %d %s (%s)" % (pid, comm, line) for pid, (comm, line) in sorted(left.items())]


def own_limit(args):
    token = "limit-" + uuid.uuid4().hex
    run = runs.start(args.tools, args.probe, ["wait", token], token, KORVO_WINE_TIME_LIMIT=str(OWN_LIMIT))
    status, out = runs.finish(run)
    failures = leftovers(token)
    if status is None:
        failures.insert(0, "the script did not end within %d s of a limit of %d s" % (runs.RUN_BACKSTOP, OWN_LIMIT))
    elif status == 0:
        failures.insert(0, "the script passed a program stopped at its limit")
    return failures, out


def script_ended_alone(args, sig):
    """The script's own process (alone, not its group) ended by sig while the
    program waits beside its children. Its traps answer SIGTERM: it ends the
    program and its children itself and fails with 128 + 15. Nothing answers
    SIGKILL: the program's job, which Wine ends with the relay that dies with the
    script, must take the program and every child with it."""
    token = "alone-" + uuid.uuid4().hex
    run = runs.start(args.tools, args.probe, ["wait-with-children", token], token)
    if runs.wait_for_line(run, "children started") is None:
        return ["the program ended before it waited"] + leftovers(token), ""
    os.kill(run.pid, sig)
    status, out = runs.finish(run)
    failures = leftovers(token)
    if sig == signal.SIGTERM and status != 128 + sig:
        failures.insert(0, "the script did not end by itself with %d (gave %s)" % (128 + sig, status))
    if sig == signal.SIGTERM and "stopped by SIGTERM" not in out:
        failures.insert(0, "the script did not say it was stopped")
    return failures, out


def script_killed(args):
    return script_ended_alone(args, signal.SIGKILL)


def script_terminated(args):
    return script_ended_alone(args, signal.SIGTERM)


def stopped_creating_prefix(args):
    """The script stopped by SIGTERM (alone, as the game command stops it) while it
    creates its Wine prefix: it ends the creation (its display, wineboot, Wine's
    server and what they started) before it ends itself, so nothing of it is left
    once it has ended (a process it killed may take a moment to go)."""
    token = "creating-" + uuid.uuid4().hex
    root = os.path.join(args.work, token)   # prefixes of its own: this run creates one
    run = runs.start(args.tools, args.probe, ["exit", "0", token], token, KORVO_WINE_ROOT=root)
    try:
        deadline = time.time() + runs.RUN_BACKSTOP
        while not wine_server_runs(token) and run.poll() is None and time.time() < deadline:
            time.sleep(0.05)
        if not wine_server_runs(token):
            return ["the prefix's creation started no Wine server"] + leftovers(token), runs.finish(run)[1]
        os.kill(run.pid, signal.SIGTERM)
        try:
            status = run.wait(runs.RUN_BACKSTOP)   # its end, not its output's: what it left may hold that
        except subprocess.TimeoutExpired:
            status = None
        deadline = time.time() + KILLED_PROCESS_GRACE
        left = every_marked_process(token)
        while left and time.time() < deadline:
            time.sleep(0.1)
            left = every_marked_process(token)
        failures = ["left running after the script's end: %d %s (%s)" % (pid, comm, line)
                    for pid, (comm, line) in sorted(left.items())]
        runs.kill_left(left)
        failures += leftovers(token)
        out = runs.finish(run)[1]
        if status != 128 + signal.SIGTERM:
            failures.insert(0, "the script did not end by itself with %d (gave %s)" % (128 + signal.SIGTERM, status))
        return failures, out
    finally:
        shutil.rmtree(root, ignore_errors=True)


def every_marked_process(token):
    """pid -> (name, command line) of every process marked with the token, Wine's
    session programs included (the prefix they serve is the row's own)."""
    return {pid: (comm.decode(errors="replace"), cmdline.replace(b"\0", b" ").decode(errors="replace").strip())
            for pid, (comm, state, cmdline, environ) in runs.processes().items()
            if state != "Z" and pid != os.getpid() and (token.encode() in cmdline or token.encode() in environ)}


def wine_server_runs(token):
    return any(comm.startswith("wineserver") for comm, _ in every_marked_process(token).values())


def left_child(args):
    token = "child-" + uuid.uuid4().hex
    run = runs.start(args.tools, args.probe, ["leave-children", token], token)
    status, out = runs.finish(run)
    failures = leftovers(token)
    if status is None:
        failures.insert(0, "the script did not end within %d s" % runs.RUN_BACKSTOP)
    elif status == 0:
        failures.insert(0, "the script passed a program that left a child running")
    elif "left a process running" not in out:
        failures.insert(0, "the script did not name the process left")
    return failures, out


def reader_gone(args):
    """The script's output read by a command that has ended (a `| head -1`): the
    run goes on to its verdict quietly, and leaves nothing."""
    token = "reader-" + uuid.uuid4().hex
    run = subprocess.Popen(["bash", os.path.join(args.tools, "wine_exec.sh"), "--end-line", "all done", args.probe,
                            "say", "all done", "0", token], env=runs.run_env(token), stdin=subprocess.DEVNULL,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, errors="replace")
    run.stdout.close()
    try:
        _, out = run.communicate(timeout=runs.RUN_BACKSTOP)
    except subprocess.TimeoutExpired:
        out = "the script did not end"
    failures = leftovers(token)
    if run.returncode != 0:
        failures.insert(0, "the script gave %s, not 0" % run.returncode)
    if "Traceback" in out:
        failures.insert(0, "the script printed a traceback")
    return failures, out


def start_ctest_project(args, name, token, arguments, properties, **extra):
    """Configures a CTest project of one test, wine_exec.sh with those arguments
    (the probe's, the token among them), registered with those lines (the Wine tests'
    registration functions at hand), and starts CTest on it with the extra
    environment: the CTest process, or a failure text."""
    project = os.path.join(args.work, name + "_project")
    os.makedirs(project, exist_ok=True)
    # The tree is reached through a path holding a space and a quote, as a
    # checkout under such a path has it: every path is quoted, or CMake splits it.
    tree = os.path.join(args.work, "the tree's path")
    try:
        os.symlink(os.path.abspath(os.path.join(args.tools, "..")), tree)
    except FileExistsError:
        pass   # made by an earlier row
    with open(os.path.join(project, "CMakeLists.txt"), "w") as f:
        f.write("cmake_minimum_required(VERSION 3.20)\nproject(%s NONE)\nenable_testing()\n"
                "include(%s)\nadd_test(NAME %s COMMAND bash %s)\n%s\n"
                % (name, cmake_quoted(os.path.join(tree, "cmake", "KorvoWineTestRegistration.cmake")), name,
                   " ".join(cmake_quoted(word) for word in [os.path.join(tree, "tools", "wine_exec.sh")] + arguments),
                   properties))
    env = runs.run_env(token, **extra)
    build = os.path.join(args.work, name + "_build")
    configure = subprocess.run(["cmake", "-S", project, "-B", build], env=env, capture_output=True, text=True)
    if configure.returncode != 0:
        return "the CTest project did not configure\n" + configure.stdout + configure.stderr
    return subprocess.Popen(["ctest", "--output-on-failure"], cwd=build, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace")


def ctest_row(args, name, mode, limit, result, failure):
    """Runs a CTest project of one test, the probe in that mode under wine_exec.sh
    with that limit; the row fails unless CTest gives the test that result."""
    token = name + "-" + uuid.uuid4().hex
    ctest = start_ctest_project(args, name, token, [args.probe, mode, token],
                                "set_tests_properties(%s PROPERTIES TIMEOUT %d)" % (name, limit))
    if isinstance(ctest, str):
        return [ctest], ""
    try:
        out, _ = ctest.communicate(timeout=limit + runs.RUN_BACKSTOP)
    except subprocess.TimeoutExpired:
        ctest.kill()
        out = "CTest did not end"
    failures = leftovers(token)
    if result not in out:
        failures.insert(0, failure)
    return failures, out


def ctest_with_exported_display(args):
    """A Wine test run by CTest while the developer's KORVO_WINE_DISPLAY is exported
    (the README gives it for one's own programs): the test's program shows its
    window on a display of its own, not on that one, where keys and clicks would
    go to whatever window had the focus."""
    token = "exported-display-" + uuid.uuid4().hex
    xvfb, display = start_xvfb(runs.RUN_BACKSTOP)
    name = "shows_a_window"
    try:
        ctest = start_ctest_project(args, name, token, ["--end-line", "window shown", args.probe, "window-for",
                                                        str(EXPORTED_DISPLAY_WINDOW_MS), token],
                                    "korvo_set_wine_test_limit(%s 180)" % name, KORVO_WINE_DISPLAY=display)
        if isinstance(ctest, str):
            return [ctest], ""
        shown_there = False
        deadline = time.time() + 180 + runs.RUN_BACKSTOP
        while ctest.poll() is None and time.time() < deadline:
            shown_there = shown_there or bool(windows_named(display, "verdict probe"))
            time.sleep(0.2)
        if ctest.poll() is None:
            ctest.kill()
        out = ctest.communicate()[0]
    finally:
        xvfb.terminate()
        xvfb.wait()
    failures = leftovers(token)
    if shown_there:
        failures.insert(0, "the test's window showed on the exported display %s" % display)
    if "100% tests passed" not in out:
        failures.insert(0, "the test did not pass")
    return failures, out


def ctest_limit(args):
    """A test that never ends, stopped by CTest at its limit."""
    return ctest_row(args, "never_ends", "wait", CTEST_LIMIT, "Timeout", "CTest did not stop the test at its limit")


def ctest_left_child(args):
    """A test whose program leaves children holding the test's output: it fails when
    the program ends, not at its limit."""
    return ctest_row(args, "leaves_child", "leave-children", LEFT_CHILD_CTEST_LIMIT, "***Failed",
                     "CTest did not see the test fail at once")


def runner_left_child(args):
    """The window tests' runner, given the program's end line, which it writes. Its
    display is shared by what runs on it: what is left is looked for before the
    display ends (a second explorer would stay on it until then)."""
    token = "runner-" + uuid.uuid4().hex
    session = XSession(args.tools)
    log_path = os.path.join(args.work, token + ".out")
    try:
        session.start_display()
        # The runner passes this process's environment on: the token marks what the run starts.
        os.environ[runs.TOKEN_VARIABLE] = token
        session.start_program(args.probe, args.work, log_path, ["leave-children", token],
                              ["--end-line", "children started"])
        del os.environ[runs.TOKEN_VARIABLE]
        status = session.wait_program_exit(runs.RUN_BACKSTOP)
        failures = leftovers(token)
    finally:
        session.stop()
    with open(log_path, errors="replace") as f:
        out = f.read()
    if status == 0:
        failures.insert(0, "the runner's script passed a program that left a child running")
    elif "left a process running" not in out:
        failures.insert(0, "the runner's script did not name the process left")
    return failures, out


def windows_named(display, name):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % name],
                           env=dict(os.environ, DISPLAY=display), capture_output=True, text=True)
    return [int(window) for window in found.stdout.split()]


def start_game_command(args, token, shot):
    """The game command where there is no display (tools/show_game.py, which
    tools/run_game.sh runs then), in the game's folder."""
    return subprocess.Popen(["/usr/bin/python3", "-B", os.path.join(args.tools, "show_game.py"), "--screenshot", shot,
                             args.game], cwd=args.game_data, env=runs.run_env(token), stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace")


def game_shown(status, out, shot):
    """What is wrong with a game command's run, which must show the game: a
    screenshot of its first frame (more than one colour), a pass, and no word
    but the screenshot's."""
    failures = []
    if status != 0:
        failures.append("the game command gave %s, not 0" % status)
    if "wine_exec:" in out:
        failures.append("the game command printed a failure line after its game's normal end")
    if "X connection to" in out:
        failures.append("the game command printed its display's end")
    if not os.path.isfile(shot):
        failures.append("the game command wrote no screenshot")
    elif is_one_colour(shot):
        failures.append("the game command's screenshot is of one colour (no frame drawn yet)")
    return failures


def show_game(args, token):
    """Runs the game command to its end; what is wrong, and its output."""
    shot = os.path.join(args.work, token + ".png")
    status, out = runs.finish(start_game_command(args, token, shot))
    return game_shown(status, out, shot) + leftovers(token), out


def game_command(args):
    """The game command while a test waits beside it on the same prefix and another
    X server holds display :97: it takes a display of its own, shows the game and
    ends nothing but its own game."""
    token = "game-" + uuid.uuid4().hex
    other = subprocess.Popen(["Xvfb", ":97", "-screen", "0", "320x240x24", "-nolisten", "tcp"],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)   # fails when :97 is in use
    beside = runs.start(args.tools, args.probe, ["wait", token], token)
    try:
        if runs.wait_for_line(beside, "waiting") is None:
            return ["the test beside ended before it waited"] + leftovers(token), ""
        shot = os.path.join(args.work, token + ".png")
        game = start_game_command(args, token, shot)
        on_other_display = False
        while game.poll() is None:
            on_other_display = on_other_display or bool(windows_named(":97", "Velmora"))
            time.sleep(0.2)
        status, out = runs.finish(game)
        failures = game_shown(status, out, shot)
        if on_other_display:
            failures.append("the game showed its window on display :97, another X server's")
        if runs.program_pid(args.probe, token) is None:
            failures.append("the test beside the game command was ended")
    finally:
        beside.terminate()
        runs.finish(beside)
        other.terminate()
        other.wait()
    return failures + leftovers(token), out


def game_command_ended(args, sig):
    """The game command ended by its id once its game runs: nothing of it may stay,
    and the next game command shows the game."""
    token = "game-ended-" + uuid.uuid4().hex
    game = start_game_command(args, token, os.path.join(args.work, token + ".png"))
    if runs.wait_for_program_pid(args.game, token) is None:
        return ["the game did not start"] + leftovers(token), runs.finish(game)[1]
    os.kill(game.pid, sig)
    status, out = runs.finish(game)
    failures = leftovers(token)
    if sig == signal.SIGTERM and status != 128 + sig:
        failures.insert(0, "the game command did not end by itself with %d (gave %s)" % (128 + sig, status))
    again, again_out = show_game(args, token + "-again")
    return failures + ["then: " + failure for failure in again], out + again_out


def game_command_terminated(args):
    return game_command_ended(args, signal.SIGTERM)


def game_command_killed(args):
    return game_command_ended(args, signal.SIGKILL)


def game_command_busy(args):
    """The game command while every processor is busy and the game is slow to
    start (held longer than any fixed delay as it starts): its screenshot shows
    the game's first frame, however late it comes."""
    token = "game-busy-" + uuid.uuid4().hex
    shot = os.path.join(args.work, token + ".png")
    loops = [subprocess.Popen([sys.executable, "-c", "while True: pass"]) for _ in range(os.cpu_count() or 1)]
    try:
        game = start_game_command(args, token, shot)
        pid = runs.wait_for_program_pid(args.game, token)
        if pid is not None:
            os.kill(pid, signal.SIGSTOP)
            time.sleep(START_HOLD)
            os.kill(pid, signal.SIGCONT)
        status, out = runs.finish(game)
    finally:
        for loop in loops:
            loop.kill()
            loop.wait()
    failures = game_shown(status, out, shot) + leftovers(token)
    if pid is None:
        failures.insert(0, "the game did not start")
    return failures, out


def game_command_no_frame(args):
    """The game command with a game that shows no frame (a window of one colour)
    before the command's backstop (set short here): the command says so, closes the
    game, writes no screenshot and fails, though the game then ends with 0."""
    token = "game-no-frame-" + uuid.uuid4().hex
    shot = os.path.join(args.work, token + ".png")
    run = subprocess.Popen(["/usr/bin/python3", "-B", os.path.join(args.tools, "show_game.py"), "--screenshot", shot,
                            "--first-frame-backstop", str(NO_FRAME_BACKSTOP), args.probe, "window", token],
                           env=runs.run_env(token), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, text=True, errors="replace")
    status, out = runs.finish(run)
    failures = leftovers(token)
    if status is None:
        failures.insert(0, "the game command did not end within %d s" % runs.RUN_BACKSTOP)
    elif status == 0:
        failures.insert(0, "the game command passed a game that drew no frame")
    if "drew no frame within %d s" % NO_FRAME_BACKSTOP not in out:
        failures.insert(0, "the game command did not say that the game drew no frame")
    if os.path.exists(shot):
        failures.insert(0, "the game command wrote a screenshot")
    return failures, out


def run_beside_first_game(args, token, second):
    """Runs second(display) while a copy of the game runs on the prefix, on a display
    that second does not see; closes that copy then. second gives (failures, output)."""
    xvfb, display = start_xvfb(runs.RUN_BACKSTOP)
    try:
        first = runs.start(args.tools, args.game, [], token, cwd=args.game_data, KORVO_WINE_DISPLAY=display)
        # Seen once, the window is there for the game's second-instance check (Wine
        # may hide its X window for a moment as the game sets its window's style).
        deadline = time.time() + runs.RUN_BACKSTOP
        windows = []
        while not windows and first.poll() is None and time.time() < deadline:
            time.sleep(0.2)
            windows = windows_named(display, "Velmora")
        if not windows:
            return ["the first game showed no window"] + leftovers(token), runs.finish(first)[1]
        failures, out = second(display)
        ask_windows_to_close(display, windows_named(display, "Velmora") or windows)
        first_status, first_out = runs.finish(first)
        if first_status != 0:
            failures.append("the first game gave %s after its close, not 0" % first_status)
            out += first_out
    finally:
        xvfb.terminate()
        xvfb.wait()
    return failures + leftovers(token), out


def game_command_second(args):
    """The game command while the game already runs on the prefix: the game refuses
    a second instance, and the command says so and announces no screenshot."""
    token = "game-second-" + uuid.uuid4().hex

    def second(display):
        shot = os.path.join(args.work, token + ".png")
        status, out = runs.finish(start_game_command(args, token, shot))
        failures = []
        if status == 0:
            failures.append("the game command passed a game refused as a second instance")
        if "second instance" not in out:
            failures.append("the game command did not say that the game refused a second instance")
        if "screenshot:" in out or os.path.exists(shot):
            failures.append("the game command announced or wrote a screenshot of a game that had ended")
        return failures, out
    return run_beside_first_game(args, token, second)


def runner_second(args):
    """The window tests' runner (wine.velmora_play's) while the game already runs on
    the prefix (a developer's own game on the plain prefix): its game refuses a
    second instance, and the runner ends then, saying why, instead of waiting for a
    window until its backstop (180 s, the run's own backstop here)."""
    token = "runner-second-" + uuid.uuid4().hex

    def second(display):
        run = subprocess.Popen(["/usr/bin/python3", "-B", PLAY_VELMORA, "--exe", args.game, "--data", args.game_data,
                                "--work", os.path.join(args.work, token), "--tools", args.tools,
                                "--end-line", "never written"],
                               env=runs.run_env(token), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, text=True, errors="replace")
        status, out = runs.finish(run)
        failures = []
        if status is None:
            failures.append("the runner did not end within %d s of its game's refusal" % runs.RUN_BACKSTOP)
            run.kill()
            run.wait()
        elif status == 0:
            failures.append("the runner passed a game refused as a second instance")
        if "refused to start as a second instance" not in out:
            failures.append("the runner did not say that the game refused a second instance")
        if "Traceback" in out:
            failures.append("the runner printed a traceback")
        return failures, out
    return run_beside_first_game(args, token, second)


CHECKS = (("stopped by the script's own limit", own_limit),
          ("stopped by CTest's limit", ctest_limit),
          ("the script alone killed by SIGKILL", script_killed),
          ("the script alone sent SIGTERM", script_terminated),
          ("the script sent SIGTERM while it creates its prefix", stopped_creating_prefix),
          ("a test under CTest with KORVO_WINE_DISPLAY exported", ctest_with_exported_display),
          ("ends with 0 leaving children", left_child),
          ("ends with 0 leaving children, under CTest", ctest_left_child),
          ("ends with 0 leaving children, through the runner", runner_left_child),
          ("its output's reader gone (| head -1)", reader_gone),
          ("the game command beside a test", game_command),
          ("the game command ended by SIGTERM, then again", game_command_terminated),
          ("the game command killed by SIGKILL, then again", game_command_killed),
          ("the game command beside busy loops", game_command_busy),
          ("the game command beside a running game", game_command_second),
          ("the game command with a game that draws no frame", game_command_no_frame),
          ("the window tests' runner beside a running game", runner_second))


def main():
    parser = argparse.ArgumentParser()
    for name in ("--tools", "--probe", "--game", "--game-data", "--work"):
        parser.add_argument(name, required=True)
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    wrong = 0
    for what, check in CHECKS:
        failures, out = check(args)
        print("%-48s %s" % (what, "right" if not failures else "WRONG"), flush=True)
        if failures:
            wrong += 1
            print("\n".join("  " + f for f in failures) + "\n" + out, flush=True)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
