// The real melody binary, end to end: recorded through a private sound
// server and judged, with the server killed, with an interrupt, on a busy
// machine, with closed output, and with no sound server at all.
#include "judge/judge.h"
#include "process.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace melody_test {
namespace {

// Runs the built melody program as a child process and checks how it ends, how long it takes and,
// where a test records, what the server's monitor heard. The fixture starts one server per test
// and keeps its directory and environment, which the recorder and the melody must share to meet on
// that server. Recording has to start before the melody does and stop after it ends, because the
// file is read only then.
constexpr unsigned kRate = 48000;
// The Beep lengths in main.cpp add up to 10900 ms, so the two must change together.
constexpr double kScoreSeconds = 10.9;

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ChildResult run_script(const std::vector<std::string>& args)
{
    ChildOptions o;
    o.args = args;
    Child c(SOUND_SERVER_SCRIPT, o);
    return c.wait(60);
}

// A private sound server for one test, stopped whatever the outcome.
class SoundServer : public ::testing::Test {
  protected:
    void SetUp() override
    {
        const ChildResult r = run_script({"start"});
        ASSERT_TRUE(r.exited && r.exit_code == 0) << r.err;
        std::istringstream lines(r.out);
        std::getline(lines, dir_);
        for (std::string kv; std::getline(lines, kv);) {
            // Split at the first '=', so a value may hold more of them: A=b=c gives A and b=c.
            // Lines without one are skipped.
            const auto eq = kv.find('=');
            if (eq != std::string::npos)
                env_.emplace_back(kv.substr(0, eq), kv.substr(eq + 1));
        }
        ASSERT_FALSE(dir_.empty());
        recording_ = dir_ + "/recording.raw";
    }

    void TearDown() override
    {
        recorder_.reset();
        // GoogleTest runs TearDown even when SetUp has failed, and dir_ may then be empty, with
        // nothing to stop.
        if (!dir_.empty())
            run_script({"stop", dir_});
    }

    void start_recording()
    {
        ChildOptions o;
        o.env = env_;
        o.stdout_path = recording_;
        o.args = {"--raw",          "--rate=48000",       "--channels=1",
                  "--format=s16le", "--latency-msec=100", "--device=melody_null.monitor"};
        recorder_ = std::make_unique<Child>("/usr/bin/parec", o);
        // Gives parec time to connect, so that the first note is not missed.
        sleep_seconds(0.3);
    }

    std::vector<std::int16_t> stop_recording()
    {
        // Lets sound still in the buffers reach parec; the file is read only after the wait for
        // parec.
        sleep_seconds(0.5);
        recorder_->signal(SIGTERM);
        recorder_->wait(5);
        recorder_.reset();
        return read_recording(recording_);
    }

    ChildOptions melody_options() const
    {
        ChildOptions o;
        o.env = env_;
        return o;
    }

    void expect_judged_clean(const std::vector<std::int16_t>& samples)
    {
        // kRate must match parec's --rate, since times and pitches are computed from it.
        const Verdict v = judge(listen(samples, kRate), kScore);
        std::string faults;
        for (const auto& f : v.faults)
            faults += f + "\n";
        EXPECT_TRUE(v.holds) << v.report << faults;
    }

    std::string dir_;
    std::string recording_;
    std::vector<std::pair<std::string, std::string>> env_;
    std::unique_ptr<Child> recorder_;
};

void expect_clean_exit(const ChildResult& r)
{
    EXPECT_FALSE(r.timed_out);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
}

TEST_F(SoundServer, PlaysEveryNoteInTuneOnTimeWithoutGapOrJump)
{
    start_recording();
    ChildOptions o = melody_options();
    o.args = {"--ignored", "arguments"};
    Child melody(MELODY_BINARY, o);
    const ChildResult r = melody.wait(30);
    expect_clean_exit(r);
    std::printf("wall time %.3f s for %.1f s of score\n", r.seconds, kScoreSeconds);
    expect_judged_clean(stop_recording());
}

TEST_F(SoundServer, KeepsTheScheduleSilentlyWhenTheServerDies)
{
    Child melody(MELODY_BINARY, melody_options());
    sleep_seconds(3.0);
    const std::string pid = read_file(dir_ + "/pulse.pid");
    // An empty text would become 0 in atoi, and kill(0, SIGKILL) would hit the test's own process
    // group.
    ASSERT_FALSE(pid.empty());
    kill(std::atoi(pid.c_str()), SIGKILL);
    const ChildResult r = melody.wait(30);
    expect_clean_exit(r);
    // 10.75 to 11.05 s: losing the server three seconds in may neither cut the run short nor
    // stretch it.
    EXPECT_NEAR(r.seconds, kScoreSeconds, 0.150);
}

TEST_F(SoundServer, AnInterruptEndsItAtOnceAndTheSoundWithIt)
{
    start_recording();
    Child melody(MELODY_BINARY, melody_options());
    sleep_seconds(2.0);
    // Read before the signal is sent, so the 0.2 s allowed below includes its delivery.
    const double signalled = melody.seconds_since_start();
    melody.signal(SIGINT);
    const ChildResult r = melody.wait(30);
    EXPECT_FALSE(r.exited);
    EXPECT_EQ(r.signal, SIGINT);
    EXPECT_LT(r.seconds - signalled, 0.2);

    const auto samples = stop_recording();
    const Hearing h = listen(samples, kRate);
    ASSERT_FALSE(h.tones.empty());
    const HeardTone& last = h.tones.back();
    // The sound began no earlier than the process did.
    const double sounded = (last.start_ms + last.length_ms - h.tones.front().start_ms) / 1000;
    // For a signal at 2.0 s the sound may last from just over 1.8 s to 2.1 s: the lower bound
    // leaves room for start-up, the upper one limits what plays on after the interrupt.
    EXPECT_LE(sounded, signalled + 0.100);
    EXPECT_GT(sounded, signalled - 0.200);
}

TEST_F(SoundServer, PlaysCleanlyWithEveryCoreBusy)
{
    std::atomic<bool> stop{false};
    std::vector<std::thread> load;
    // hardware_concurrency may return 0, hence at least one thread.
    for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i)
        load.emplace_back([&stop] {
            volatile unsigned long x = 0;
            while (!stop.load(std::memory_order_relaxed))
                x = x + 1;
        });
    start_recording();
    Child melody(MELODY_BINARY, melody_options());
    const ChildResult r = melody.wait(30);
    // The threads are joined before the checks; destroying a joinable std::thread calls
    // std::terminate.
    stop = true;
    for (auto& t : load)
        t.join();
    expect_clean_exit(r);
    expect_judged_clean(stop_recording());
}

TEST_F(SoundServer, PlaysWithOutputClosedAndInputNeverDelivering)
{
    start_recording();
    ChildOptions o = melody_options();
    o.close_output = true;
    Child melody(MELODY_BINARY, o);
    const ChildResult r = melody.wait(30);
    EXPECT_FALSE(r.timed_out);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exit_code, 0);
    expect_judged_clean(stop_recording());
}

TEST(NoSoundServer, KeepsTheMelodysTimeSilentlyAndExitsZero)
{
    char conf[] = "/tmp/melody-alsa-XXXXXX";
    const int fd = mkstemp(conf);
    ASSERT_GE(fd, 0);
    // Only the path of the empty file is needed, and the file stays until the wait for the child
    // is over.
    close(fd);
    ChildOptions o;
    // Nowhere to play: no server to reach, and no ALSA device defined.
    o.env = {{"PULSE_SERVER", "unix:/nonexistent/melody/pulse.sock"}, {"ALSA_CONFIG_PATH", conf}};
    Child melody(MELODY_BINARY, o);
    const ChildResult r = melody.wait(30);
    std::remove(conf);
    expect_clean_exit(r);
    EXPECT_NEAR(r.seconds, kScoreSeconds, 0.050);
}

} // namespace
} // namespace melody_test
