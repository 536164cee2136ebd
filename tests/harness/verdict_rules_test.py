"""The rules behind a Wine run's verdict, without Wine: the relay's report read,
the verdict weighed from what a run left (tools/wine_run_verdict.py), process
names read as Wine sets them (tools/wine_run_processes.py), the
registration of Wine tests, which refuses a test without a sign of its
program's normal end (cmake/KorvoWineTestRegistration.cmake), and the tree's
paths compiled into host programs under any path (cmake/KorvoBuildPaths.cmake)."""

import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.path.insert(0, os.path.join(ROOT, "tools"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wine_run_processes import process_name, stat_fields  # noqa: E402
from wine_run_verdict import RunEnd, read_report, verdict  # noqa: E402
from cmake_quoting import cmake_quoted  # noqa: E402

CLEAN_EXIT = ("exit", 0)
# A folder name at which no path of the tree's CMake files may be split or cut
# (CMake itself writes a path holding a double quote unescaped into its build files).
ODD_FOLDER = "a b'c"


def tree_cmake_files_under_odd_path(scratch):
    """The tree's cmake/ folder reached through a path holding a space and quotes,
    as a checkout under such a path has it."""
    odd = os.path.join(scratch, ODD_FOLDER)
    os.makedirs(odd)
    os.symlink(os.path.join(os.path.abspath(ROOT), "cmake"), os.path.join(odd, "cmake"))
    return os.path.join(odd, "cmake")


class ReportTest(unittest.TestCase):
    def test_only_one_decimal_line_is_a_code(self):
        for text, code in ((b"0\n", 0), (b"256\n", 256), (b"3221225728\n", 0xC0000100), (b"4294967295\n", 0xFFFFFFFF),
                           (b"4294967296\n", None), (b"ended\n", None), (b"\n", None), (b"0", None), (b"-1\n", None),
                           (b"", None), (None, None)):
            with self.subTest(text=text):
                self.assertEqual(read_report(text), code)


class VerdictTest(unittest.TestCase):
    def test_a_pass_is_a_normal_end_only(self):
        # (what, the run's end, exit status: 0, or None for any failure)
        rows = [
            ("ended with 0", RunEnd(code=0, unix_end=CLEAN_EXIT), 0),
            ("ended with 0, Unix side then killed by the server", RunEnd(code=0, unix_end=("signal", signal.SIGKILL)),
             0),
            ("ended with 3", RunEnd(code=3, unix_end=("exit", 3)), 3),
            ("ended with 256", RunEnd(code=256, unix_end=("exit", 1)), 1),
            ("ended with 0xC0000100", RunEnd(code=0xC0000100, unix_end=("exit", 1)), 1),
            ("no report", RunEnd(code=None, unix_end=CLEAN_EXIT), None),
            ("Unix side never seen", RunEnd(code=0, unix_end="unseen"), None),
            ("Unix side ended without the Windows exit", RunEnd(code=0, unix_end=("exit", 253)), None),
            ("Unix side ended by SIGTERM", RunEnd(code=0, unix_end=("signal", signal.SIGTERM)), 128 + signal.SIGTERM),
            ("GoogleTest's premature-exit file left", RunEnd(code=0, unix_end=CLEAN_EXIT, premature_left=True), None),
            ("an end sign missing", RunEnd(code=0, unix_end=CLEAN_EXIT, missing_signs=["the file out.bin"]), None),
            ("a process left running", RunEnd(code=0, unix_end=CLEAN_EXIT, left_running=["42 child.exe"]), None),
            ("stopped at the limit", RunEnd(code=None, unix_end=("signal", signal.SIGKILL),
                                            stopped=("still running after the time limit", 124)), 124),
        ]
        for what, end, want in rows:
            with self.subTest(what):
                status, reasons = verdict(end)
                if want == 0:
                    self.assertEqual((status, reasons), (0, []))
                else:
                    self.assertNotEqual(status, 0)
                    self.assertTrue(reasons)
                    if want is not None:
                        self.assertEqual(status, want)


    def test_a_missing_report_says_how_the_relay_ended(self):
        for relay_end, words in ((("exit", 2), "the relay ended with 2"),
                                 (("signal", signal.SIGKILL), "the relay was ended by SIGKILL")):
            with self.subTest(words):
                _, reasons = verdict(RunEnd(code=None, unix_end="unseen", relay_end=relay_end))
                self.assertIn(words, reasons[0])


class ProcessNameTest(unittest.TestCase):
    def test_a_name_cut_inside_a_character_is_read(self):
        # Wine names a process after the first 15 bytes of its program's UTF-8 file
        # name; this one ends inside a character. Every run reads every process's stat.
        name = process_name("/games/a試験プログラム.exe")
        self.assertEqual(name, "a試験プログラム".encode()[:15])
        namer = ("import ctypes, sys\n"
                 "ctypes.CDLL(None).prctl(15, ctypes.c_char_p(%r), 0, 0, 0)\n"   # PR_SET_NAME
                 "print(1, flush=True)\nsys.stdin.read()" % name)
        beside = subprocess.Popen([sys.executable, "-c", namer], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        try:
            beside.stdout.readline()
            self.assertEqual(stat_fields(beside.pid)[0], name)
        finally:
            beside.kill()
            beside.wait()

    def test_a_name_not_in_utf8_is_read_as_wine_reads_it(self):
        # File names and the process names Wine 8.0 gave them when the relay started them.
        bad = b"\xef\xbf\xbd"   # U+FFFD
        rows = [("試験プログラム".encode("cp932") + b".exe", bad * 5),
                (b"\xe3\x81@abc\xe3\x81.exe", bad + b"@abc" + bad + b".exe"),
                (b"a\xc3(b\xf0\x90\x80zz\xed\xa0\x80q.exe", b"a" + bad + b"(b" + bad + b"zz" + bad + b"\xef"),
                (b"\xe0\x80\xafx\xc0\xafy\xf8\x88.exe", bad * 2 + b"x" + bad * 2 + b"y\xef"),
                (b"\xf4\x90\x80\x80x\xf0\x9f\x98.exe", bad * 3 + b"x" + bad + b".e")]
        for raw, name in rows:
            with self.subTest(raw=raw):
                self.assertEqual(process_name(os.path.join("/games", os.fsdecode(raw))), name)


class RegistrationTest(unittest.TestCase):
    def configure(self, body, files=("KorvoWineTestRegistration.cmake",), env=None):
        """(configured, output) of a scratch project that includes the tree's CMake
        files through a path holding a space and quotes, then runs body."""
        with tempfile.TemporaryDirectory() as scratch:
            cmake_dir = tree_cmake_files_under_odd_path(scratch)
            includes = "".join("include(%s)\n" % cmake_quoted(os.path.join(cmake_dir, name)) for name in files)
            with open(os.path.join(scratch, "CMakeLists.txt"), "w") as f:
                f.write("cmake_minimum_required(VERSION 3.20)\nproject(rules NONE)\nenable_testing()\n%s%s\n"
                        % (includes, body))
            done = subprocess.run(["cmake", "-S", scratch, "-B", os.path.join(scratch, "build")],
                                  capture_output=True, text=True, env=env)
            return done.returncode == 0, done.stdout + done.stderr

    def test_a_wine_test_without_an_end_sign_does_not_register(self):
        # (what, body, the refusal's words or None where it registers)
        rows = [
            ("a runner with an end line", "korvo_add_wine_runner_test(t COMMAND run.py END_LINE \"done\")", None),
            ("a runner without one", "korvo_add_wine_runner_test(t COMMAND run.py)", "names no END_LINE"),
            ("a GoogleTest program", "add_custom_target(p)\nset_property(TARGET p PROPERTY LINK_LIBRARIES gtest_main)\n"
                                     "korvo_require_googletest_program(p)", None),
            ("a plain program", "add_custom_target(p)\nkorvo_require_googletest_program(p)", "is no GoogleTest program"),
        ]
        for what, body, refusal in rows:
            with self.subTest(what):
                configured, output = self.configure(body)
                self.assertEqual(configured, refusal is None, output)
                if refusal:
                    self.assertIn(refusal, " ".join(output.split()))

    def test_window_tests_take_desktops_1_to_n_and_other_runs_the_plain_prefix(self):
        # Desktop 0, the plain prefix, is left to the tests that open no window,
        # one's own programs and the game command.
        with tempfile.TemporaryDirectory() as scratch:
            configured, output = self.configure(
                "set(PROJECT_SOURCE_DIR %s)\nkorvo_write_wine_desktops()\n"
                # The file CTest takes its resources from, by the variable the function sets.
                "get_cmake_property(names VARIABLES)\nlist(FILTER names INCLUDE REGEX \"^CTEST_RESOURCE_\")\n"
                "foreach(name IN LISTS names)\n  file(READ ${${name}} desktops)\n"
                "  message(STATUS \"desktops=${desktops}\")\nendforeach()" % cmake_quoted(os.path.abspath(ROOT)),
                env=dict(os.environ, KORVO_WINE_DESKTOPS="3"))
            self.assertTrue(configured, output)
            self.assertIn("desktops=", output)
            desktops = json.loads(output.split("desktops=", 1)[1].split("\n-- ", 1)[0])
            self.assertEqual([slot["id"] for slot in desktops["local"][0]["desktop"]], ["1", "2", "3"])
            prefixes = []
            for handed in (None, "id:2,slots:1"):
                env = dict(os.environ, KORVO_WINE_ROOT=scratch)
                env.pop("CTEST_RESOURCE_GROUP_0_DESKTOP", None)
                if handed:
                    env["CTEST_RESOURCE_GROUP_0_DESKTOP"] = handed
                printed = subprocess.run(["bash", os.path.join(ROOT, "tools", "wine_prefix.sh"), "--env", "win32"],
                                         capture_output=True, text=True, env=env, check=True).stdout
                prefixes.append(re.search(r'^export WINEPREFIX="(.*)"$', printed, re.M).group(1))
            plain, second = prefixes
            self.assertNotIn("-desktop", plain)
            self.assertEqual(second, plain + "-desktop2")


class BuildPathTest(unittest.TestCase):
    PROGRAM = (
        "#include <cstdio>\n"
        "int main()\n"
        "{\n"
        "    std::FILE *f = std::fopen(KORVO_DATA_FILE, \"rb\");\n"
        "    char text[16] = {};\n"
        "    if (f == nullptr || std::fread(text, 1, sizeof text - 1, f) == 0) return 1;\n"
        "    std::printf(\"%s %s\", __FILE__, text);\n"
        "    return 0;\n"
        "}\n")

    def test_a_tree_under_any_path_builds_and_finds_its_files(self):
        # A host program compiled as the tree's are (cp932 literals), given a path of
        # its tree and using __FILE__, in folders named outside cp932 and in Japanese.
        for folder in ("rené", "日本語の木", ODD_FOLDER):
            with self.subTest(folder), tempfile.TemporaryDirectory() as scratch:
                cmake_dir = tree_cmake_files_under_odd_path(scratch)
                source = os.path.join(scratch, folder, "src")
                os.makedirs(source)
                with open(os.path.join(source, "data.txt"), "w") as f:
                    f.write("found")
                with open(os.path.join(source, "main.cpp"), "w") as f:
                    f.write(self.PROGRAM)
                with open(os.path.join(source, "CMakeLists.txt"), "w") as f:
                    f.write("cmake_minimum_required(VERSION 3.20)\nproject(paths CXX)\n"
                            "include(%s)\n"
                            "add_executable(program main.cpp)\n"
                            "korvo_tree_relative_file_names(names)\n"
                            "target_compile_options(program PRIVATE -fexec-charset=CP932 ${names})\n"
                            "korvo_define_build_path(program KORVO_DATA_FILE ${CMAKE_CURRENT_SOURCE_DIR}/data.txt)\n"
                            % cmake_quoted(os.path.join(cmake_dir, "KorvoBuildPaths.cmake")))
                build = os.path.join(scratch, folder, "build")
                for step in (["cmake", "-S", source, "-B", build], ["cmake", "--build", build]):
                    done = subprocess.run(step, capture_output=True, text=True)
                    self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
                ran = subprocess.run([os.path.join(build, "program")], capture_output=True)
                self.assertEqual((ran.returncode, ran.stdout), (0, b"main.cpp found"))

    def test_the_windows_builds_refuse_a_path_code_page_932_cannot_write(self):
        # Their programs name files in code page 932 under Wine: a tree they could
        # not name is refused at configure, saying why; Japanese and ASCII are taken.
        refusal = "holds characters that code page 932 cannot write"
        with tempfile.TemporaryDirectory() as scratch:
            build = os.path.join(scratch, "rené", "build")
            done = subprocess.run(["cmake", "-S", ROOT, "-B", build, "-G", "Ninja", "-DCMAKE_TOOLCHAIN_FILE=" +
                                   os.path.join(ROOT, "cmake", "toolchain-i686-w64-mingw32.cmake")],
                                  capture_output=True, text=True)
            self.assertNotEqual(done.returncode, 0)
            self.assertIn(refusal, " ".join((done.stdout + done.stderr).split()))
        for folder, refused in (("rené", True), ("日本語の木", False), (ODD_FOLDER, False)):
            with self.subTest(folder):
                configured, output = RegistrationTest().configure(
                    "korvo_require_windows_nameable_path(%s)" % cmake_quoted("/work/" + folder),
                    files=("KorvoBuildPaths.cmake",))
                self.assertEqual(configured, not refused, output)
                self.assertEqual(refusal in " ".join(output.split()), refused)

    def test_a_ninja_build_refuses_a_path_holding_a_quote(self):
        # Ninja reads the compiler's dependency files only up to a quote in a path:
        # such a tree rebuilt everything at every build. Refused at configure, saying why.
        refusal = "Ninja reads the compiler's dependency files only up to it"
        with tempfile.TemporaryDirectory() as scratch:
            done = subprocess.run(["cmake", "-S", ROOT, "-B", os.path.join(scratch, ODD_FOLDER), "-G", "Ninja"],
                                  capture_output=True, text=True)
            self.assertNotEqual(done.returncode, 0)
            self.assertIn(refusal, " ".join((done.stdout + done.stderr).split()))
        for folder, generator, refused in ((ODD_FOLDER, "Ninja", True), ("a b", "Ninja", False),
                                           (ODD_FOLDER, "Unix Makefiles", False)):
            with self.subTest(folder=folder, generator=generator):
                configured, output = RegistrationTest().configure(
                    "set(CMAKE_GENERATOR %s)\nkorvo_require_quote_free_path(%s)"
                    % (cmake_quoted(generator), cmake_quoted("/work/" + folder)), files=("KorvoBuildPaths.cmake",))
                self.assertEqual(configured, not refused, output)
                self.assertEqual(refusal in " ".join(output.split()), refused)


if __name__ == "__main__":
    unittest.main()
