// The library's whole life in a program shaped like the game's entry point:
// window size (checked on a screen capture), log lines, closing, the second
// instance and the 24-bit refusal.

#include <windows.h>

#include "tests/core/log_capture.h"
#include "tests/support/wait_backstop.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using KorvoTest::kProgramBackstopSeconds;
using KorvoTest::ReadFileBytes;

bool FileExists(const std::string &path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string ProgramPath()
{
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string text = path;
    return text.substr(0, text.find_last_of("\\/") + 1) + "velmora_shaped_app.exe";
}

// Start the program in folder with creation flags; false (a failure added) when it did not start.
bool CreateProgramProcess(const std::string &folder, const std::string &arguments, DWORD flags,
                          PROCESS_INFORMATION *process)
{
    std::string commandLine = "\"" + ProgramPath() + "\" " + arguments;
    std::vector<char> text(commandLine.begin(), commandLine.end());
    text.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    *process = {};
    if (CreateProcessA(nullptr, text.data(), nullptr, nullptr, FALSE, flags, nullptr, folder.c_str(), &startup,
                       process))
        return true;
    ADD_FAILURE() << commandLine;
    return false;
}

// Start the program in a fresh folder of its own.
PROCESS_INFORMATION StartProgram(const std::string &folder, const std::string &arguments)
{
    CreateDirectoryA(folder.c_str(), nullptr);
    DeleteFileA((folder + "\\Log.txt").c_str());
    DeleteFileA((folder + "\\app_result.txt").c_str());
    PROCESS_INFORMATION process;
    CreateProgramProcess(folder, arguments, 0, &process);
    return process;
}

// Wait for the program's end; its exit code, or a marker on time-out.
DWORD FinishProgram(PROCESS_INFORMATION &process)
{
    DWORD code = 0xDEAD;
    if (WaitForSingleObject(process.hProcess, kProgramBackstopSeconds * 1000) == WAIT_OBJECT_0) {
        GetExitCodeProcess(process.hProcess, &code);
    } else {
        ADD_FAILURE() << "the program did not end within the backstop of " << kProgramBackstopSeconds << " s";
        TerminateProcess(process.hProcess, 0xDEAD);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

HWND WaitForMainWindow()
{
    KorvoTest::Backstop backstop("the program's main window", kProgramBackstopSeconds);
    HWND window = nullptr;
    while ((window = FindWindowA("Velmora", nullptr)) == nullptr && !backstop.Passed()) {
        Sleep(10);
    }
    EXPECT_NE(window, nullptr) << backstop.Report();
    return window;
}

// Each text must appear after the previous one.
void ExpectInOrder(const std::string &log, const std::vector<std::string> &texts)
{
    size_t at = 0;
    for (const std::string &text : texts) {
        size_t found = log.find(text, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << text;
        at = found + text.size();
    }
}

TEST(LibraryWindowTest, StartsAWindowOf800x600RunsItsFramesAndShutsDownWithoutLeaks)
{
    PROCESS_INFORMATION process = StartProgram("full_run", "log frames=120");
    ASSERT_EQ(FinishProgram(process), 0u);
    std::string result = ReadFileBytes("full_run\\app_result.txt");
    EXPECT_NE(result.find("start=0\n"), std::string::npos) << result;
    EXPECT_NE(result.find("client=800x600\n"), std::string::npos) << result;
    EXPECT_NE(result.find("screenshot=800x600\n"), std::string::npos) << result;
    EXPECT_NE(result.find("frames=120\nquit=0\nshutdown=0\n"), std::string::npos) << result;

    std::string log = ReadFileBytes("full_run\\Log.txt");
    ExpectInOrder(log, {
                           ":システムの情報を出力します\r\n",
                           ":\tKorvo Ver",
                           ":\t論理プロセッサの数 : ",
                           ":\tＯＳ  Windows",
                           ":ＣＯＭの初期化... 成功しました\r\n",
                           ":メモリ総量:",
                           ":タイマーの精度を検査します\r\n",
                           ":ソフトの二重起動検査... 二重起動はされていませんでした\r\n",
                           ":ウインドウクラスを登録します... 登録に成功しました\r\n",
                           ":ウインドウモード起動用のウインドウを作成します\r\n",
                           ":ウインドウの作成に成功しました\r\n",
                           ":ウインドウを表示します\r\n",
                           ":ＩＭＥを無効にしました\r\n",
                           ":ウインドウを閉じようとしています\r\n",
                           ":ウインドウが破棄されようとしています\r\n",
                           ":ＣＯＭを終了... 完了\r\n",
                           "\tTotal size:0(0.000kb)  Alloc num:0",
                       });
    EXPECT_EQ(log.find("size:", log.find("Alloc memory dump")), log.find("Total size:") + 6)
        << "a block was still live at shut-down";
}

TEST(LibraryWindowTest, WithTheLogOffNoLogFileIsWritten)
{
    PROCESS_INFORMATION process = StartProgram("log_off", "frames=10");
    ASSERT_EQ(FinishProgram(process), 0u);
    EXPECT_NE(ReadFileBytes("log_off\\app_result.txt").find("shutdown=0"), std::string::npos);
    EXPECT_FALSE(FileExists("log_off\\Log.txt"));
}

TEST(LibraryWindowTest, ClosingTheWindowEndsTheFrameLoopAndTheProgram)
{
    PROCESS_INFORMATION process = StartProgram("closed", "log frames=0");
    HWND window = WaitForMainWindow();
    ASSERT_NE(window, nullptr);
    PostMessageA(window, WM_CLOSE, 0, 0);
    ASSERT_EQ(FinishProgram(process), 0u);
    std::string result = ReadFileBytes("closed\\app_result.txt");
    EXPECT_NE(result.find("quit=1\nshutdown=0\n"), std::string::npos) << result;
    ExpectInOrder(ReadFileBytes("closed\\Log.txt"), {":ウインドウを閉じようとしています\r\n",
                                                ":ウインドウが破棄されようとしています\r\n",
                                                ":ソフトを終了する準備が整いました\r\n", "Alloc num:0"});
    EXPECT_EQ(FindWindowA("Velmora", nullptr), nullptr);
}

// Run the program to its end as its debugger; its exit code (a marker on
// time-out), and in *debugText what it sent to the debugger output. Each text
// goes to onText (when given) while the program is held at it.
DWORD RunAsDebugger(const std::string &folder, const std::string &arguments, std::string *debugText,
                    const std::function<void(const std::string &text)> &onText = {})
{
    PROCESS_INFORMATION process;
    if (!CreateProgramProcess(folder, arguments, DEBUG_ONLY_THIS_PROCESS, &process))
        return 0xDEAD;
    KorvoTest::Backstop backstop("the program under its debugger", kProgramBackstopSeconds);
    DWORD code = 0xDEAD;
    for (bool ended = false; !ended;) {
        DEBUG_EVENT event = {};
        if (!WaitForDebugEvent(&event, 1000)) {
            if (backstop.Passed()) {
                ADD_FAILURE() << backstop.Report();
                TerminateProcess(process.hProcess, 0xDEAD);
                DebugActiveProcessStop(process.dwProcessId);
                break;
            }
            continue;
        }
        DWORD status = DBG_CONTINUE;
        switch (event.dwDebugEventCode) {
        case CREATE_PROCESS_DEBUG_EVENT:
            CloseHandle(event.u.CreateProcessInfo.hFile);
            break;
        case LOAD_DLL_DEBUG_EVENT:
            CloseHandle(event.u.LoadDll.hFile);
            break;
        case OUTPUT_DEBUG_STRING_EVENT: {
            std::string piece(event.u.DebugString.nDebugStringLength, '\0');
            SIZE_T read = 0;
            ReadProcessMemory(process.hProcess, event.u.DebugString.lpDebugStringData, &piece[0], piece.size(),
                              &read);
            piece.resize(read);
            debugText->append(piece.c_str());
            if (onText) {
                onText(piece.c_str());
            }
            break;
        }
        case EXCEPTION_DEBUG_EVENT:
            if (event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT) {
                status = DBG_EXCEPTION_NOT_HANDLED;
            }
            break;
        case EXIT_PROCESS_DEBUG_EVENT:
            code = event.u.ExitProcess.dwExitCode;
            ended = true;
            break;
        default:
            break;
        }
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

size_t CountOf(const std::string &text, const std::string &what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++count;
    }
    return count;
}

// A second copy is refused, started in the running copy's folder or in one of
// its own. The running copy's log stays whole: the refused copy adds only its
// refusal line, and the rest of its texts (its memory dump among them) go to the
// debugger output.
TEST(LibraryWindowTest, ASecondCopyIsRefusedAndLeavesTheRunningCopysLogWhole)
{
    const char kRefusal[] = "ソフトの二重起動検査... 二重起動されています、ソフトを終了します\r\n";
    for (const char *secondFolder : {"first", "second"}) {
        SCOPED_TRACE(secondFolder);
        PROCESS_INFORMATION first = StartProgram("first", "log frames=0");
        HWND window = WaitForMainWindow();
        ASSERT_NE(window, nullptr);
        KorvoTest::Backstop backstop("the first copy's start", kProgramBackstopSeconds);
        while (ReadFileBytes("first\\app_result.txt").find("start=0\n") == std::string::npos && !backstop.Passed()) {
            Sleep(10);
        }
        const std::string firstLines = ReadFileBytes("first\\Log.txt");
        EXPECT_NE(firstLines.find(":ウインドウの作成に成功しました\r\n"), std::string::npos) << backstop.Report();

        const std::string folder = std::string(secondFolder);
        if (folder != "first") {
            CreateDirectoryA(folder.c_str(), nullptr);
            DeleteFileA((folder + "\\Log.txt").c_str());
        }
        std::string debugText;
        EXPECT_EQ(RunAsDebugger(folder, "log result=second_result.txt", &debugText), static_cast<DWORD>(-1));
        EXPECT_NE(ReadFileBytes(folder + "\\second_result.txt").find("start=-1\n"), std::string::npos);
        EXPECT_NE(debugText.find(kRefusal), std::string::npos) << debugText;
        EXPECT_NE(debugText.find("\tTotal size:0(0.000kb)  Alloc num:0\r\n"), std::string::npos) << debugText;

        const std::string refusedLog = ReadFileBytes(folder + "\\Log.txt");
        if (folder == "first") {
            EXPECT_EQ(refusedLog.compare(0, firstLines.size(), firstLines), 0)
                << "the running copy's lines were rewritten:\n" << refusedLog;
            EXPECT_EQ(CountOf(refusedLog, kRefusal), 1u) << refusedLog;
            EXPECT_EQ(CountOf(refusedLog, "Alloc memory dump"), 0u) << refusedLog;
        } else {
            EXPECT_EQ(KorvoTest::WithoutStamp(refusedLog), kRefusal);
        }

        PostMessageA(window, WM_CLOSE, 0, 0);
        EXPECT_EQ(FinishProgram(first), 0u);
        // 0 is also what a crashed program can end with under Wine: its record of its end decides.
        EXPECT_NE(ReadFileBytes("first\\app_result.txt").find("shutdown=0\n"), std::string::npos);
        const std::string log = ReadFileBytes("first\\Log.txt");
        EXPECT_EQ(log.compare(0, firstLines.size(), firstLines), 0);
        ExpectInOrder(log, {":ウインドウを閉じようとしています\r\n", "Alloc memory dump",
                            "\tTotal size:0(0.000kb)  Alloc num:0"});
    }
}

BOOL CALLBACK CollectProgramWindow(HWND window, LPARAM windows)
{
    char className[16] = "";
    GetClassNameA(window, className, sizeof(className));
    if (std::string(className) == "Velmora") {
        reinterpret_cast<std::vector<HWND> *>(windows)->push_back(window);
    }
    return TRUE;
}

// Close every main window of the program (more than one when copies run side by side).
void CloseProgramWindows()
{
    std::vector<HWND> windows;
    EnumWindows(CollectProgramWindow, reinterpret_cast<LPARAM>(&windows));
    for (HWND window : windows) {
        PostMessageA(window, WM_CLOSE, 0, 0);
    }
}

// Copies started together, as a double click or a launcher that starts the
// program twice does, each before the one before has made its window: exactly
// one runs, and its log in the folder they share holds each of its lines whole,
// with each refused copy's line on a line of its own. Started so, the copies
// found no window and ran side by side, writing one log.
TEST(LibraryWindowTest, OfCopiesStartedTogetherOneRunsAndItsLogStaysWhole)
{
    const char kRefusal[] = "ソフトの二重起動検査... 二重起動されています、ソフトを終了します\r\n";
    const int kCopies = 3;
    for (DWORD apartMs : {0, 100, 300}) {
        SCOPED_TRACE("copies started " + std::to_string(apartMs) + " ms apart");
        CreateDirectoryA("together", nullptr);
        DeleteFileA("together\\Log.txt");
        PROCESS_INFORMATION copies[kCopies];
        for (int i = 0; i < kCopies; ++i) {
            const std::string result = "copy" + std::to_string(i) + ".txt";
            DeleteFileA(("together\\" + result).c_str());
            ASSERT_TRUE(CreateProgramProcess("together", "log frames=0 result=" + result, 0, &copies[i]));
            Sleep(apartMs);
        }
        // Each copy is refused (it ends) or runs (it says so), then the runners are closed.
        KorvoTest::Backstop backstop("the copies' start-ups", kProgramBackstopSeconds);
        int running = 0;
        for (int i = 0; i < kCopies; ++i) {
            const std::string result = "together\\copy" + std::to_string(i) + ".txt";
            while (WaitForSingleObject(copies[i].hProcess, 10) == WAIT_TIMEOUT &&
                   ReadFileBytes(result).find("start=0\n") == std::string::npos && !backstop.Passed()) {
            }
            running += ReadFileBytes(result).find("start=0\n") != std::string::npos ? 1 : 0;
        }
        EXPECT_EQ(running, 1) << backstop.Report();
        CloseProgramWindows();
        int refused = 0;
        for (int i = 0; i < kCopies; ++i) {
            refused += FinishProgram(copies[i]) == static_cast<DWORD>(-1) ? 1 : 0;
        }
        EXPECT_EQ(refused, kCopies - 1);

        const std::string log = ReadFileBytes("together\\Log.txt");
        EXPECT_EQ(CountOf(log, ":システムの情報を出力します\r\n"), 1u) << log;
        EXPECT_EQ(CountOf(log, kRefusal), static_cast<size_t>(kCopies - 1)) << log;
        // Every line carries its stamp: none was cut by another copy's line.
        size_t lineStart = 0;
        for (size_t end; (end = log.find("\r\n", lineStart)) != std::string::npos; lineStart = end + 2) {
            const std::string line = log.substr(lineStart, end - lineStart);
            EXPECT_NE(KorvoTest::WithoutStamp(line), line) << "a line cut by another: " << line << "\n" << log;
        }
        EXPECT_EQ(lineStart, log.size()) << "the log ends inside a line:\n" << log;
        ExpectInOrder(log, {":ソフトの二重起動検査... 二重起動はされていませんでした\r\n",
                            ":ウインドウクラスを登録します... 登録に成功しました\r\n",
                            ":ウインドウの作成に成功しました\r\n", ":ウインドウを閉じようとしています\r\n",
                            "Alloc memory dump", "\tTotal size:0(0.000kb)  Alloc num:0\r\n"});
    }
}

// A copy started while the first is still in its start-up, past its check for
// another copy but before its window exists, is refused, and the first runs.
// The first is held there as this test's debuggee, at the text its window
// class's registration sends to the debugger output.
TEST(LibraryWindowTest, ACopyStartedBeforeTheFirstHasItsWindowIsRefused)
{
    CreateDirectoryA("held", nullptr);
    CreateDirectoryA("beside_held", nullptr);
    DeleteFileA("held\\app_result.txt");
    DeleteFileA("beside_held\\app_result.txt");
    bool secondStarted = false;
    DWORD secondCode = 0xDEAD;
    std::string debugText;
    const DWORD firstCode = RunAsDebugger("held", "log frames=10", &debugText, [&](const std::string &text) {
        if (secondStarted || text.find("ウインドウクラスを登録します") == std::string::npos) {
            return;
        }
        secondStarted = true;
        EXPECT_EQ(FindWindowA("Velmora", nullptr), nullptr) << "the first copy has its window already";
        PROCESS_INFORMATION second;
        if (CreateProgramProcess("beside_held", "log frames=10", 0, &second)) {
            secondCode = FinishProgram(second);
        }
    });
    EXPECT_TRUE(secondStarted) << debugText;
    EXPECT_EQ(secondCode, static_cast<DWORD>(-1));
    EXPECT_NE(ReadFileBytes("beside_held\\app_result.txt").find("start=-1\n"), std::string::npos);
    EXPECT_EQ(firstCode, 0u);
    EXPECT_NE(ReadFileBytes("held\\app_result.txt").find("start=0\n"), std::string::npos);
}

TEST(LibraryWindowTest, A24BitRequestFailsTheStartUpAndALaterStartUpSucceeds)
{
    PROCESS_INFORMATION process = StartProgram("depth24", "log retry24 frames=10");
    ASSERT_EQ(FinishProgram(process), 0u);
    std::string result = ReadFileBytes("depth24\\app_result.txt");
    EXPECT_NE(result.find("start24=-1\nstart=0\n"), std::string::npos) << result;
    EXPECT_NE(result.find("client=800x600\n"), std::string::npos) << result;
    EXPECT_NE(result.find("shutdown=0\n"), std::string::npos) << result;
    std::string refused = ReadFileBytes("depth24\\Log_after_24.txt");
    EXPECT_NE(refused.find(":Korvoは２４ビットカラーモードに対応していません\r\n"), std::string::npos) << refused;
    EXPECT_EQ(refused.find("ウインドウを表示します"), std::string::npos);
    std::string log = ReadFileBytes("depth24\\Log.txt");
    EXPECT_NE(log.find(":ウインドウの作成に成功しました\r\n"), std::string::npos);
}

} // namespace
