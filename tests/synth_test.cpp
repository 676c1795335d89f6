// The sine synthesis, measured from its samples.
#include "judge/judge.h"
#include "synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

namespace melody_test {
namespace {

constexpr unsigned kRate = 48000;
// The synthesizer's amplitude is a fraction of full scale; this is the same limit in 16-bit sample
// units.
const double kPeak = tone::ToneSynth::kAmplitude * 32767;

// Pulls samples until render() gives 0, meaning nothing more is ready for now. The closing ramp of
// a tone may still be held back until the next tone, silence or end() settles how it finishes.
std::vector<std::int16_t> drain(tone::ToneSynth& s)
{
    std::vector<std::int16_t> out;
    std::int16_t chunk[1000];
    while (const std::size_t n = s.render(chunk, std::size(chunk)))
        out.insert(out.end(), chunk, chunk + n);
    return out;
}

// Renders tones back to back, then the end of the sound.
std::vector<std::int16_t> render(std::initializer_list<Note> notes, unsigned rate = kRate)
{
    tone::ToneSynth s(rate);
    std::vector<std::int16_t> out;
    for (const Note& n : notes) {
        // Milliseconds become frames, multiplied in 64 bits before dividing: 300 ms at 48000 Hz is
        // 14400 frames.
        s.tone(n.frequency, std::uint64_t{n.duration} * rate / 1000);
        const auto part = drain(s);
        out.insert(out.end(), part.begin(), part.end());
    }
    s.end();
    const auto tail = drain(s);
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

// Covers the half-open range [from, to), which must lie within v. Widening to double first keeps
// the absolute value of -32768 representable.
double largest(const std::vector<std::int16_t>& v, std::size_t from, std::size_t to)
{
    double m = 0;
    for (std::size_t i = from; i < to; ++i)
        m = std::max(m, std::abs(static_cast<double>(v[i])));
    return m;
}

class Pitch : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(Pitch, MeasuresWithinFiveHundredthsOfAHertz)
{
    const auto samples = render({{GetParam(), 300}});
    const Hearing h = listen(samples, kRate);
    ASSERT_EQ(h.tones.size(), 1u);
    EXPECT_NEAR(h.tones[0].frequency, GetParam(), 0.05);
}

INSTANTIATE_TEST_SUITE_P(ScoreFrequencies, Pitch,
                         ::testing::Values(329, 349, 392, 440, 493, 587, 659, 698, 783));

class Length : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(Length, IsAnExactNumberOfSamples)
{
    // One millisecond is 48 samples at kRate, so 250 ms must give exactly 12000.
    EXPECT_EQ(render({{440, GetParam()}}).size(), GetParam() * 48u);
    // Joined to another tone, a tone keeps its length too.
    EXPECT_EQ(render({{440, GetParam()}, {587, 100}}).size(), (GetParam() + 100) * 48u);
}

INSTANTIATE_TEST_SUITE_P(ScoreDurations, Length, ::testing::Values(100, 200, 250, 300, 400, 500, 600));

TEST(Waveform, JoinsEveryNeighbourPairOfTheScoreWithoutJumpOrGap)
{
    // Every change of note in the melody, each played as its own pair.
    for (std::size_t i = 0; i + 1 < kScore.size(); ++i) {
        // Each tone fills 4800 samples, so the change falls at sample 4800. No two neighbours in
        // the score share a frequency, which is why two separate tones are expected.
        const auto samples = render({{kScore[i].frequency, 100}, {kScore[i + 1].frequency, 100}});
        const Hearing h = listen(samples, kRate);
        EXPECT_TRUE(h.jumps.empty()) << "note " << i + 1 << " to " << i + 2;
        EXPECT_TRUE(h.gaps.empty()) << "note " << i + 1 << " to " << i + 2;
        ASSERT_EQ(h.tones.size(), 2u);
        EXPECT_NEAR(h.tones[0].length_ms, 100, 0.3);
        // Full amplitude right across the change: no ramp between tones.
        EXPECT_GT(largest(samples, 4600, 4800), kPeak * 0.99);
        // 200 samples are more than one period of the lowest note (48000 / 329 is about 146), so
        // each window is sure to contain a peak.
        EXPECT_GT(largest(samples, 4800, 5000), kPeak * 0.99);
    }
}

TEST(Waveform, StaysWithinItsAmplitude)
{
    const auto samples = render({{329, 300}, {783, 300}, {587, 300}});
    const double top = largest(samples, 0, samples.size());
    // The extra 1 leaves room for rounding to whole samples.
    EXPECT_LE(top, kPeak + 1);
    EXPECT_GE(top, kPeak * 0.999);
}

TEST(Waveform, RampsOverAtMostTwoMillisecondsWhereSoundStartsAndStops)
{
    const auto samples = render({{440, 100}});
    ASSERT_EQ(samples.size(), 4800u);
    EXPECT_LT(std::abs(samples.front()), kPeak * 0.01);
    EXPECT_LT(std::abs(samples.back()), kPeak * 0.01);
    // Rising through the first 2 ms, full after them; the mirror at the end.
    EXPECT_LT(largest(samples, 0, 24), kPeak * 0.5);
    // The ramp takes 96 samples, 2 ms. The 110 after it span a full period of 440 Hz (about 109.1
    // samples), so a peak at full amplitude must fall inside.
    EXPECT_GT(largest(samples, 96, 96 + 110), kPeak * 0.99);
    EXPECT_LT(largest(samples, 4800 - 24, 4800), kPeak * 0.5);
    EXPECT_GT(largest(samples, 4800 - 96 - 110, 4800 - 96), kPeak * 0.99);
    EXPECT_EQ(tone::ToneSynth(kRate).ramp_frames(), 96u);
}

TEST(Waveform, FadesOutIntoSilenceAndInAgainAfterIt)
{
    tone::ToneSynth s(kRate);
    s.tone(440, 4800);
    auto out = drain(s);
    s.silence(480);
    auto more = drain(s);
    out.insert(out.end(), more.begin(), more.end());
    s.tone(440, 4800);
    more = drain(s);
    out.insert(out.end(), more.begin(), more.end());
    // No end() is called, so the last 96 samples stay held back: 4800 + 480 + 4704 = 9984.
    ASSERT_EQ(out.size(), 4800u + 480u + 4800u - 96u); // the last ramp waits for what follows
    EXPECT_LT(std::abs(out[4799]), kPeak * 0.01);
    // The first tone's fade has to finish within its own 4800 samples, leaving the 480 of silence
    // exactly zero.
    EXPECT_EQ(largest(out, 4800, 5280), 0);
    EXPECT_LT(std::abs(out[5280]), kPeak * 0.01);
    EXPECT_LT(largest(out, 5280, 5280 + 24), kPeak * 0.5);
}

} // namespace
} // namespace melody_test
