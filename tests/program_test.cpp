// The program on its own, linked against a Beep that records its calls.
#include "process.h"
#include "score.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <numeric>
#include <unistd.h>

namespace melody_test {
namespace {

struct Recorded {
    ChildResult result;
    std::vector<Note> calls;
};

// Runs the program once and pairs its outcome with the notes it asked for. The path of a fresh
// temporary file travels in the environment to the recorder, which writes its list there as the
// process exits.
Recorded run_recorded(ChildOptions options)
{
    char path[] = "/tmp/melody-calls-XXXXXX";
    const int fd = mkstemp(path);
    close(fd);
    options.env.emplace_back("MELODY_TEST_RECORD", path);
    Recorded run;
    {
        // The file is complete only after the child has ended, so the wait comes before the
        // reading. A child killed at the deadline runs no destructors and leaves the file empty,
        // which gives no calls.
        Child child(MELODY_RECORDED, options);
        run.result = child.wait(20);
    }
    std::ifstream in(path);
    for (Note n{}; in >> n.frequency >> n.duration;)
        run.calls.push_back(n);
    std::remove(path);
    return run;
}

// A vector, so that it compares directly with Recorded::calls.
const std::vector<Note> kExpected(kScore.begin(), kScore.end());

struct Case {
    const char* name;
    std::vector<std::string> args;
    bool beep_fails;
    std::string stdin_bytes;
};

// GoogleTest finds this by argument type and shows the case's name in place of its raw bytes.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class ProgramTest : public ::testing::TestWithParam<Case> {};

TEST_P(ProgramTest, CallsBeepOncePerNoteInOrderAndExitsZeroSilently)
{
    const Case& c = GetParam();
    ChildOptions o;
    o.args = c.args;
    o.stdin_bytes = c.stdin_bytes;
    if (c.beep_fails)
        o.env.emplace_back("MELODY_TEST_BEEP_FAILS", "1");
    const Recorded run = run_recorded(o);

    ASSERT_FALSE(run.result.timed_out) << "the program waited for something";
    EXPECT_TRUE(run.result.exited);
    EXPECT_EQ(run.result.exit_code, 0);
    EXPECT_EQ(run.result.out, "");
    EXPECT_EQ(run.result.err, "");
    // With an empty pipe, a program that reads would block until the deadline; with "q\n" waiting,
    // it would leave less than was put in.
    EXPECT_EQ(run.result.stdin_left, c.stdin_bytes) << "the program read its standard input";
    ASSERT_EQ(run.calls.size(), 32u);
    EXPECT_EQ(run.calls, kExpected);
}

// The recorder notes a call before reporting failure, so every_beep_fails still expects all 32
// notes and exit code 0.
INSTANTIATE_TEST_SUITE_P(Program, ProgramTest,
                         ::testing::Values(Case{"plain", {}, false, ""},
                                           Case{"with_arguments", {"--help", "-v", "440", ""}, false, ""},
                                           Case{"every_beep_fails", {}, true, ""},
                                           Case{"input_waiting", {}, false, "q\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Checks the expected data itself. Shortening the last note from 500 to 400 ms is the whole
// difference between the totals of 5500 and 5400, and the 100 ms notes at indices 7 and 23 are
// reported as 8 and 24, counting from one.
TEST(Score, PhrasesHoldTheirLengthsAndDifferOnlyInTheLastNote)
{
    auto total = [](auto first, auto last) {
        return std::accumulate(first, last, 0u, [](unsigned s, const Note& n) { return s + n.duration; });
    };
    EXPECT_EQ(total(kScore.begin(), kScore.begin() + 16), 5500u);
    EXPECT_EQ(total(kScore.begin() + 16, kScore.end()), 5400u);
    for (std::size_t i = 0; i < 15; ++i)
        EXPECT_EQ(kScore[i], kScore[i + 16]) << "note " << i + 1;
    EXPECT_EQ(kScore[15].frequency, kScore[31].frequency);
    EXPECT_EQ(kScore[15].duration, 500u);
    EXPECT_EQ(kScore[31].duration, 400u);
    std::vector<std::size_t> shortest;
    for (std::size_t i = 0; i < kScore.size(); ++i)
        if (kScore[i].duration == 100)
            shortest.push_back(i + 1);
    EXPECT_EQ(shortest, (std::vector<std::size_t>{8, 24}));
}

} // namespace
} // namespace melody_test
