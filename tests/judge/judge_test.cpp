// The judge on synthetic recordings: a clean melody holds, and each kind of
// fault is caught for what it is.
#include "judge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

namespace melody_test {
namespace {

// Synthesises the score as samples, spoils it in a chosen way and checks which kinds of fault the
// judge reports. A Recording describes the spoiling, record() turns it into sound between two
// silences, and judged() passes that through listen() and judge() against the unspoiled kScore.
// The phase carries over from note to note, so a default Recording has no step where the pitch
// changes.
constexpr unsigned kRate = 48000;

struct Recording {
    std::vector<Note> notes{kScore.begin(), kScore.end()};
    // Counted from 1; 0 matches no note, so no gap is made.
    std::size_t gap_after = 0; // note number followed by silence
    double gap_ms = 0;
    double phase_jump = 0; // in cycles, at every change of note
};

// A recording as a sound server would deliver it: silence, the melody with
// ramps where it starts and stops, silence.
std::vector<std::int16_t> record(const Recording& r)
{
    std::vector<std::int16_t> s(kRate / 4, 0);
    const double amplitude = 13000;
    const std::size_t ramp = kRate / 500;
    std::size_t total = 0;
    for (const Note& n : r.notes)
        total += n.duration * kRate / 1000;
    std::size_t at = 0;
    double phase = 0;
    for (std::size_t k = 0; k < r.notes.size(); ++k) {
        const std::size_t frames = r.notes[k].duration * kRate / 1000;
        for (std::size_t i = 0; i < frames; ++i, ++at) {
            double g = 1;
            if (at < ramp)
                g = 0.5 - 0.5 * std::cos(std::numbers::pi * (at + 0.5) / ramp);
            // Mirrors the opening ramp over the last 96 frames (2 ms). total - at is at least 1
            // here, so the unsigned subtraction cannot wrap.
            if (total - at <= ramp)
                g = 0.5 - 0.5 * std::cos(std::numbers::pi * (total - at - 0.5) / ramp);
            s.push_back(static_cast<std::int16_t>(
                std::lrint(amplitude * g * std::sin(2 * std::numbers::pi * phase))));
            phase += static_cast<double>(r.notes[k].frequency) / kRate;
        }
        // Added after the note's last sample, so the step falls exactly between two notes.
        phase += r.phase_jump;
        if (k + 1 == r.gap_after)
            s.insert(s.end(), static_cast<std::size_t>(r.gap_ms * kRate / 1000), 0);
    }
    s.insert(s.end(), kRate / 4, 0);
    return s;
}

Verdict judged(const Recording& r)
{
    return judge(listen(record(r), kRate), kScore);
}

bool has(const Verdict& v, const std::string& kind)
{
    for (const auto& f : v.faults)
        if (f.rfind(kind + ":", 0) == 0)
            return true;
    return false;
}

TEST(Judge, ACleanMelodyHolds)
{
    const Hearing h = listen(record({}), kRate);
    const Verdict v = judge(h, kScore);
    EXPECT_TRUE(v.holds) << v.report << (v.faults.empty() ? "" : v.faults.front());
    ASSERT_EQ(h.tones.size(), 32u);
    for (std::size_t i = 0; i < 32; ++i) {
        EXPECT_NEAR(h.tones[i].frequency, kScore[i].frequency, 0.05);
        EXPECT_NEAR(h.tones[i].length_ms, kScore[i].duration, 0.5);
    }
    EXPECT_NEAR(h.tones[0].start_ms, 250, 0.5);
}

TEST(Judge, AFiveMillisecondGapFailsAsAGap)
{
    Recording r;
    r.gap_after = 10;
    // 240 silent frames, well over the 24 that listen() takes for a gap. They fall between two
    // notes, so the count stays at 32; inside a note they would split it in two.
    r.gap_ms = 5;
    const Verdict v = judged(r);
    EXPECT_FALSE(v.holds);
    EXPECT_TRUE(has(v, "gap")) << v.report;
    EXPECT_FALSE(has(v, "count"));
}

// A note spoiled in one way is the one fault found, and it names the note.
struct OneFault {
    const char* name;
    void (*spoil)(Recording&);
    const char* fault; // how the fault's text begins
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the struct's
// raw bytes.
void PrintTo(const OneFault& c, std::ostream* os)
{
    *os << c.name;
}

class JudgeOneFault : public ::testing::TestWithParam<OneFault> {};

TEST_P(JudgeOneFault, IsFoundAloneOnItsNote)
{
    Recording r;
    GetParam().spoil(r);
    const Verdict v = judged(r);
    EXPECT_FALSE(v.holds);
    ASSERT_EQ(v.faults.size(), 1u) << v.report;
    EXPECT_EQ(v.faults[0].rfind(GetParam().fault, 0), 0u) << v.faults[0];
}

INSTANTIATE_TEST_SUITE_P(
    Judge, JudgeOneFault,
    ::testing::Values(
        OneFault{"WrongNote", [](Recording& r) { r.notes[4].frequency = 800; }, "pitch: tone 5 "},
        OneFault{"WrongLength", [](Recording& r) { r.notes[7].duration = 105; }, "length: tone 8 "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Judge, AMissingNoteFailsOnTheCount)
{
    Recording r;
    // Leaves 31 notes. With unequal counts judge() skips the pitch and length checks, and the
    // neighbours join without silence.
    r.notes.erase(r.notes.begin() + 19);
    const Verdict v = judged(r);
    EXPECT_FALSE(v.holds);
    EXPECT_TRUE(has(v, "count")) << v.report;
    EXPECT_FALSE(has(v, "gap"));
}

TEST(Judge, APhaseJumpAtEveryChangeFailsAsJumps)
{
    Recording r;
    // A quarter cycle can take the sine from zero to its full 13000 within one sample, while at
    // 440 Hz the judge allows a step of about 788.
    r.phase_jump = 0.25;
    const Verdict v = judged(r);
    EXPECT_FALSE(v.holds);
    EXPECT_TRUE(has(v, "jump")) << v.report;
    EXPECT_FALSE(has(v, "gap"));
    EXPECT_FALSE(has(v, "count"));
}

TEST(Judge, SilenceHoldsNoTones)
{
    // With a peak below 100, listen() returns an empty Hearing, and 0 tones against 32 is a count
    // fault.
    const std::vector<std::int16_t> quiet(kRate, 0);
    const Verdict v = judge(listen(quiet, kRate), kScore);
    EXPECT_FALSE(v.holds);
    EXPECT_TRUE(has(v, "count"));
}

} // namespace
} // namespace melody_test
