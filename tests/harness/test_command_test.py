"""The test command itself (tools/run_tests.sh with tools/common.sh), run with stand-ins
of its two steps, the build and CTest: a KORVO_WINE_DISPLAY exported for one's own
programs reaches neither; each step runs in a process group of its own, which a
SIGTERM to the command ends whole; and the tree is named by its physical path, so a
checkout reached through a symlink builds in the same trees as through its real path.
And the host tests' registration (KORVO_HOST_TREE, the host tree) keeps the caller's
GTEST_* settings from every GoogleTest program, however CTest is started."""

import json
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
BACKSTOP = 60   # seconds; the stand-ins take milliseconds

# A step's stand-in: records its pid, its process group and the display it sees,
# then (as ctest) starts a child that would outlive it and waits.
STEP = """#!/bin/bash
read -r -a stat < /proc/$$/stat   # pid (comm) state ppid pgrp ...
echo "$$ ${stat[4]} ${KORVO_WINE_DISPLAY-unset}" > "$RECORDS/$(basename "$0")"
if [ "$(basename "$0")" = build.sh ]; then
  mkdir -p "$KORVO_BUILD/tree" && echo tree > "$KORVO_BUILD/test-tree"
  exit 0
fi
sleep 300 & echo $! > "$RECORDS/child"
wait
"""


def copy_tools(tree, others=("run_tests.sh",)):
    os.makedirs(os.path.join(tree, "tools"))
    for name in ("common.sh",) + tuple(others):
        shutil.copy(os.path.join(ROOT, "tools", name), os.path.join(tree, "tools", name))


def write_step(path, text=STEP):
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, 0o755)


def wait_for(path):
    deadline = time.time() + BACKSTOP
    while not os.path.exists(path) or os.path.getsize(path) == 0:
        if time.time() > deadline:
            raise AssertionError("%s was never written" % path)
        time.sleep(0.05)


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False


def outlives(pid, seconds=10):
    """Whether the process still runs after some seconds (a signalled one takes a moment to go)."""
    deadline = time.time() + seconds
    while alive(pid) and time.time() < deadline:
        time.sleep(0.05)
    return alive(pid)


class TestCommandTest(unittest.TestCase):
    def test_steps_run_in_groups_of_their_own_without_the_exported_display(self):
        with tempfile.TemporaryDirectory() as scratch:
            tree, records, bin_dir = (os.path.join(scratch, name) for name in ("tree", "records", "bin"))
            copy_tools(tree)
            os.makedirs(records)
            os.makedirs(bin_dir)
            write_step(os.path.join(tree, "tools", "build.sh"))
            write_step(os.path.join(bin_dir, "ctest"))
            env = dict(os.environ, KORVO_WINE_DISPLAY=":99", RECORDS=records, PATH=bin_dir + ":" + os.environ["PATH"])
            env.pop("KORVO_BUILD", None)
            command = subprocess.Popen(["bash", os.path.join(tree, "tools", "run_tests.sh")], env=env,
                                       start_new_session=True)
            child = None
            try:
                wait_for(os.path.join(records, "child"))
                with open(os.path.join(records, "child")) as f:
                    child = int(f.read())
                for step in ("build.sh", "ctest"):
                    with open(os.path.join(records, step)) as f:
                        pid, group, display = f.read().split()
                    self.assertEqual(display, "unset", step)
                    self.assertEqual(group, pid, "%s leads no process group of its own" % step)
                command.send_signal(signal.SIGTERM)
                status = command.wait(BACKSTOP)
            finally:
                if command.poll() is None:
                    os.killpg(command.pid, signal.SIGKILL)
                    command.wait()
                left = child is not None and outlives(child)
                if left:
                    os.kill(child, signal.SIGKILL)
            self.assertEqual(status, 128 + signal.SIGTERM)
            self.assertFalse(left, "the step's child outlived the stopped command")

    def test_the_build_runs_cmake_on_one_name_of_the_tree_without_a_link_or_a_quote(self):
        # CMake takes the logical working folder for the physical one, and Ninja reads
        # dependency paths only up to a quote: either way each build rebuilt everything.
        for checkout, started_in in (("real", "link"), ("real", "real"), ("it's", "it's")):
            with self.subTest(checkout=checkout, started_in=started_in), tempfile.TemporaryDirectory() as scratch:
                scratch = os.path.realpath(scratch)
                tree, records, bin_dir = (os.path.join(scratch, name) for name in (checkout, "records", "bin"))
                copy_tools(tree, ("build.sh",))
                for folder in (os.path.join(tree, "build"), records, bin_dir):
                    os.makedirs(folder)
                os.symlink(tree, os.path.join(scratch, "link"))
                tools = os.path.join(tree, "tools")   # stand-ins; cmake's records its folder and paths
                for path, text in ((os.path.join(tools, "setup.sh"), ""), (os.path.join(tools, "wine_prefix.sh"), ""),
                                   (os.path.join(tools, "build_deps.sh"), 'echo "/deps"'),
                                   (os.path.join(bin_dir, "cmake"), 'echo "$PWD $*" >> "$RECORDS/cmake"')):
                    write_step(path, "#!/bin/bash\n%s\n" % text)
                env = dict(os.environ, RECORDS=records, PATH=bin_dir + ":" + os.environ["PATH"], KORVO_SKIP_SETUP="1",
                           KORVO_CACHE=os.path.join(scratch, "cache"))
                env.pop("KORVO_BUILD", None)
                start = env["PWD"] = os.path.join(scratch, started_in)   # as a shell that went there has it
                built = subprocess.run(["bash", "tools/build.sh"], cwd=start, env=env, capture_output=True, text=True,
                                       timeout=BACKSTOP)
                self.assertEqual(built.returncode, 0, built.stderr)
                with open(os.path.join(records, "cmake")) as f:
                    calls = f.read().splitlines()
                self.assertTrue(calls)
                for path in (path for call in calls for path in re.findall(re.escape(scratch) + r"[^ ]*", call)):
                    self.assertNotIn("'", path)
                    self.assertFalse(path.startswith(os.path.join(scratch, "link")), path)
                    self.assertTrue(os.path.realpath(path).startswith(tree), path)

    def test_no_googletest_setting_of_the_caller_reaches_a_host_test_program(self):
        tree = os.path.realpath(os.environ["KORVO_HOST_TREE"])
        listing = json.loads(subprocess.run(["ctest", "--show-only=json-v1"], cwd=tree, capture_output=True,
                                            text=True, check=True).stdout)
        programs = os.path.join(tree, "tests") + os.sep
        env = dict(os.environ, GTEST_FILTER="NoSuchTest.*", GTEST_TOTAL_SHARDS="2", GTEST_SHARD_INDEX="1")
        checked = 0
        for test in listing["tests"]:
            command = test.get("command", [])
            at = next((i for i, word in enumerate(command) if os.path.realpath(word).startswith(programs)), None)
            if at is None:
                continue   # no test program of the tree's
            properties = {p["name"]: p["value"] for p in test.get("properties", [])}
            test_env = dict(env, **dict(setting.split("=", 1) for setting in properties.get("ENVIRONMENT", [])))
            # The registered command as CTest starts it, with the program's environment shown in its place.
            seen = subprocess.run(command[:at] + ["env"], env=test_env, cwd=properties.get("WORKING_DIRECTORY"),
                                  capture_output=True, text=True, check=True, timeout=BACKSTOP).stdout
            self.assertEqual([line for line in seen.splitlines() if line.startswith("GTEST_")], [], test["name"])
            checked += 1
        self.assertGreater(checked, 0, "no host test program was registered")


if __name__ == "__main__":
    unittest.main()
