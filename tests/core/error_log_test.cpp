// The error log file: stamps, indents, the line-feed rule and cut formatting.

#include "core/log/error_log.h"
#include "tests/core/log_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace Korvo;
using KorvoTest::ReadLogFile;

// The log without stamps, after checking that exactly 'lines' lines carry one.
std::string LogWithoutStamps(int lines)
{
    // WithoutStamps hands back the log with each line's stamp removed and counts in stamps how
    // many it removed, so a text that continues an open line shows up as one stamp fewer.
    int stamps = 0;
    std::string text = KorvoTest::WithoutStamps(ReadLogFile(), &stamps);
    // The raw log, stamps included, is printed on failure so a miscount can be seen line by line.
    EXPECT_EQ(stamps, lines) << ReadLogFile();
    return text;
}

namespace {

class ErrorLogTest : public ::testing::Test {
protected:
    void SetUp() override { KorvoTest::StartFreshLog(); }
    // Output is switched back on after every test, because OutputOffWritesNothingAndCreatesNoFile
    // turns it off and a failed assertion there would otherwise leave it off for the tests that
    // follow.
    void TearDown() override { EnableLogFileOutput(1); }
};

TEST_F(ErrorLogTest, SetupCreatesAnEmptyFile)
{
    // Text written before the setup must be gone afterwards: SetupErrorLog empties the file rather
    // than appending to it.
    AppendLogText("old\n");
    SetupErrorLog();
    EXPECT_TRUE(KorvoTest::LogFileExists());
    EXPECT_EQ(ReadLogFile(), "");
}

TEST_F(ErrorLogTest, TextsWithoutLineFeedContinueOneStampedLine)
{
    // Three texts give two stamps here: "abc" opens a stamped line, "def\n" continues it without a
    // stamp of its own, and "next\n" opens the second line.
    EXPECT_EQ(AppendLogText("abc"), -1);
    EXPECT_EQ(AppendLogText("def\n"), -1);
    AppendLogText("next\n");
    EXPECT_EQ(LogWithoutStamps(2), "abcdef\r\nnext\r\n");
}

TEST_F(ErrorLogTest, IndentAddsTabsAfterTheStampAndNeverGoesBelowZero)
{
    IncreaseLogIndent();
    IncreaseLogIndent();
    EXPECT_EQ(AppendLogLineFormat("%d", 5), -1);
    DecreaseLogIndent();
    // This third decrease would take the indent from 0 to -1; "flat" is written with no tab, so
    // the indent stops at zero.
    DecreaseLogIndent();
    DecreaseLogIndent();
    AppendLogText("flat\n");
    IncreaseLogIndent();
    AppendLogText("one\n");
    DecreaseLogIndent();
    EXPECT_EQ(LogWithoutStamps(3), "\t\t5\r\nflat\r\n\tone\r\n");
}

TEST_F(ErrorLogTest, LineFeedsGetCarriageReturnsUntilOneAlreadyHasIt)
{
    AppendLogText("a\nb\r\nc\nd");
    std::string log = ReadLogFile();
    size_t colon = log.find(':');
    ASSERT_NE(colon, std::string::npos);
    // Everything after the first colon is the text as written. "a\n" became "a\r\n", "b\r\n" was
    // kept, and "c\nd" was left as it was, because conversion stops at the first line feed that
    // already has its carriage return.
    EXPECT_EQ(log.substr(colon + 1), "a\r\nb\r\nc\nd");
}

TEST_F(ErrorLogTest, LongTextIsWrittenWhole)
{
    std::string text(300, 'x');
    text[150] = '\n';
    text += "\n";
    AppendLogText(text.c_str());
    // The 301 characters are 150 x's, a line feed, 149 x's and a final line feed. Both line feeds
    // get a carriage return and nothing is dropped, unlike the formatted line below.
    std::string expected = std::string(150, 'x') + "\r\n" + std::string(149, 'x') + "\r\n";
    std::string log = ReadLogFile();
    ASSERT_NE(log.find(':'), std::string::npos);
    EXPECT_EQ(log.substr(log.find(':') + 1), expected);
}

TEST_F(ErrorLogTest, EmptyTextOpensALineThatTheNextTextContinues)
{
    // An empty text still opens a stamped line, so "after\n" continues it and the log holds one
    // stamp, not two.
    EXPECT_EQ(AppendLogText(""), -1);
    AppendLogText("after\n");
    EXPECT_EQ(LogWithoutStamps(1), "after\r\n");
}

TEST_F(ErrorLogTest, LongFormattedLineIsCutToTheBuffer)
{
    std::string wide(3000, 'w');
    AppendLogLineFormat("%s", wide.c_str());
    std::string log = ReadLogFile();
    ASSERT_NE(log.find(':'), std::string::npos);
    // 1,024 bytes hold 1,022 characters, the line feed and the terminator.
    EXPECT_EQ(log.substr(log.find(':') + 1), std::string(kLogFormatBufferSize - 2, 'w') + "\r\n");
}

TEST_F(ErrorLogTest, OutputOffWritesNothingAndCreatesNoFile)
{
    // Deleting the file first means LogFileExists reports only what happens in this test: with
    // output off, SetupErrorLog must not create the file.
    std::remove("Log.txt");
    EnableLogFileOutput(0);
    SetupErrorLog();
    EXPECT_EQ(AppendLogText("hidden\n"), -1);
    EXPECT_FALSE(KorvoTest::LogFileExists());
    EnableLogFileOutput(1);
    AppendLogText("shown\n");
    EXPECT_EQ(LogWithoutStamps(1), "shown\r\n");
}

TEST_F(ErrorLogTest, EmptyFolderWritesNothing)
{
    SetLogFolder("");
    AppendLogText("nowhere\n");
    // The folder is set back to "." before the file is read. The file stays empty, so the append
    // made with the empty folder added nothing to it.
    SetLogFolder(".");
    EXPECT_EQ(ReadLogFile(), "");
}

TEST_F(ErrorLogTest, EmptyFolderCreatesTheFileInTheWorkingFolder)
{
    AppendLogText("stale\n");
    SetLogFolder("");
    SetupErrorLog();
    SetLogFolder(".");
    EXPECT_TRUE(KorvoTest::LogFileExists());
    EXPECT_EQ(ReadLogFile(), "");
}

// Load workers and the sound thread log beside the main thread: no line may be
// lost to another thread's open file, nor cut into another's.
TEST_F(ErrorLogTest, LinesFromSeveralThreadsAreAllWrittenWhole)
{
    constexpr int kThreads = 4;
    constexpr int kLines = 60;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) {
                AppendLogLineFormat("thread %d line %d", t, i);
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    // A leading "\r\n" lets the first line match the same "\r\n…\r\n" pattern as every later one.
    // A line that was split or merged with another thread's would not match, and 4 × 60 = 240
    // stamps must be counted.
    std::string log = "\r\n" + LogWithoutStamps(kThreads * kLines);
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kLines; ++i) {
            std::string line = "\r\nthread " + std::to_string(t) + " line " + std::to_string(i) + "\r\n";
            EXPECT_NE(log.find(line), std::string::npos) << line;
        }
    }
}

} // namespace
