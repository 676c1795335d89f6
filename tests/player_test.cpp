// The tone operation's contract, on a fake output and a fake clock.
#include "player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace melody_test {
namespace {

using tone::Nanos;
// Drives tone::Player through fakes and checks what it writes, when it sleeps and what it returns,
// without sound or real waiting. Rig joins a Player to a FakeClock and to an opener whose
// FakeOutputs record into one shared Device. Writing and settling take no fake time: the clock
// moves only in sleep_until() or when a test adds to it, so the sleeps list holds just the
// deadlines the player chose.
constexpr Nanos kMs = 1'000'000;
constexpr Nanos kStart = 1'000 * kMs;

// Wakes up a little late from every sleep, as a real machine does.
struct FakeClock final : tone::Clock {
    Nanos time = kStart;
    Nanos lateness = 0;
    std::vector<Nanos> sleeps;

    Nanos now() override { return time; }
    // A deadline already past does not move time back. The list keeps the requested time, not the
    // late wake-up, so drift would show in it.
    void sleep_until(Nanos when) override
    {
        sleeps.push_back(when);
        time = std::max(time, when) + lateness;
    }
};

struct Device {
    unsigned rate = 48000;
    std::uint64_t fail_after = ~std::uint64_t{0}; // frames accepted before it breaks
    std::vector<std::int16_t> samples;
    std::vector<std::uint32_t> leads;
    std::size_t largest_write = 0;
    bool drained = false;
    bool keep_samples = true;
    std::uint64_t frames = 0;
};

struct FakeOutput final : tone::Output {
    explicit FakeOutput(std::shared_ptr<Device> d) : device(std::move(d)) {}
    unsigned rate() const override { return device->rate; }
    bool write(const std::int16_t* f, std::size_t n) override
    {
        device->largest_write = std::max(device->largest_write, n);
        // A write that would cross the limit is refused whole, so frames can stop short of
        // fail_after.
        if (device->frames + n > device->fail_after)
            return false;
        device->frames += n;
        if (device->keep_samples)
            device->samples.insert(device->samples.end(), f, f + n);
        return true;
    }
    bool settle(std::uint32_t lead, std::uint32_t& queued) override
    {
        device->leads.push_back(lead);
        queued = lead;
        return true;
    }
    bool drain() override { return device->drained = true; }
    std::shared_ptr<Device> device;
};

struct Rig {
    // Shared, so a test can still read it once the player has released its output.
    std::shared_ptr<Device> device = std::make_shared<Device>();
    FakeClock clock;
    int opens = 0;
    bool has_output = true;
    // Declared last, so that device and clock are constructed before the player and destroyed
    // after it. The opener captures this, so a Rig must stay where it was built.
    tone::Player player{[this]() -> std::unique_ptr<tone::Output> {
                            ++opens;
                            if (!has_output)
                                return nullptr;
                            return std::make_unique<FakeOutput>(device);
                        },
                        clock};
};

TEST(Contract, RefusesFrequenciesOutsideTheRangeAtOnce)
{
    // 36 and 32768 lie just outside the accepted 37 to 32767.
    for (std::uint32_t f : {0u, 1u, 36u, 32768u, 0xFFFFFFFFu}) {
        Rig rig;
        EXPECT_FALSE(rig.player.play(f, 300)) << f;
        EXPECT_EQ(rig.opens, 0) << f;
        EXPECT_TRUE(rig.clock.sleeps.empty()) << f;
        EXPECT_EQ(rig.clock.time, kStart) << f;
    }
}

TEST(Contract, ZeroDurationReturnsTrueAtOnceButRangeComesFirst)
{
    Rig rig;
    EXPECT_TRUE(rig.player.play(440, 0));
    EXPECT_FALSE(rig.player.play(20, 0));
    EXPECT_EQ(rig.opens, 0);
    EXPECT_TRUE(rig.clock.sleeps.empty());
}

TEST(Contract, PlaysTheEdgesOfTheRange)
{
    Rig rig;
    EXPECT_TRUE(rig.player.play(37, 100));
    EXPECT_TRUE(rig.player.play(32767, 100));
    rig.player.finish();
    EXPECT_EQ(rig.device->frames, 9600u);
    EXPECT_TRUE(rig.device->drained);
}

TEST(Contract, FrequenciesItCannotReproduceKeepTheirTimeInSilence)
{
    Rig rig;
    rig.device->rate = 44100;
    // 22050 is exactly half of 44100: silence begins at half the rate, not above it. The two calls
    // make 300 ms, 13230 frames.
    ASSERT_TRUE(rig.player.play(22050, 200));
    ASSERT_TRUE(rig.player.play(30000, 100));
    rig.player.finish();
    ASSERT_EQ(rig.device->samples.size(), 13230u);
    EXPECT_TRUE(
        std::all_of(rig.device->samples.begin(), rig.device->samples.end(), [](auto s) { return s == 0; }));
}

TEST(Contract, ReturnsWithOnlyAShortLeadLeftInTheDevice)
{
    Rig rig;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(rig.player.play(440, 100));
    ASSERT_EQ(rig.device->leads.size(), 3u);
    for (std::uint32_t lead : rig.device->leads) {
        // Above zero, so the device does not run dry between calls; at most 50 ms, 2400 frames.
        EXPECT_GT(lead, 0u);
        EXPECT_LE(lead, 48000u * 50 / 1000);
    }
    EXPECT_EQ(rig.opens, 1);
}

struct Frames {
    unsigned rate;
    std::vector<std::uint32_t> durations;
    std::uint64_t frames;
};

TEST(Contract, TonesLastWholeFramesThatAddUpWithoutDrift)
{
    // The 1 ms rows catch rounding per tone: at 44100 Hz each lasts 44.1 frames and ten must total
    // 441, where cutting each to 44 would give 440. Three at 22050 Hz come to 66.15, so 66.
    const std::vector<Frames> cases{
        {48000, {100}, 4800},      {48000, {200}, 9600},
        {48000, {250}, 12000},     {48000, {300}, 14400},
        {48000, {400}, 19200},     {48000, {500}, 24000},
        {48000, {600}, 28800},     {44100, {250}, 11025},
        {44100, {100, 100}, 8820}, {44100, std::vector<std::uint32_t>(10, 1), 441},
        {22050, {1, 1, 1}, 66},
    };
    for (const Frames& c : cases) {
        Rig rig;
        rig.device->rate = c.rate;
        for (std::uint32_t d : c.durations)
            ASSERT_TRUE(rig.player.play(440, d));
        rig.player.finish();
        EXPECT_EQ(rig.device->frames, c.frames) << c.rate << " Hz, " << c.durations.size() << " tones";
    }
}

TEST(Contract, WritesInSmallChunksWhateverTheDuration)
{
    Rig rig;
    rig.device->keep_samples = false;
    rig.device->fail_after = 10 * 48000; // ten seconds, then the device breaks
    EXPECT_FALSE(rig.player.play(440, 0xFFFFFFFFu));
    EXPECT_LE(rig.device->largest_write, tone::Player::kChunkFrames);
    // Equality also needs chunks that add up to exactly 480000, since the device refuses a
    // crossing write whole.
    EXPECT_EQ(rig.device->frames, 10u * 48000u);
    // The call still keeps its whole duration, on the clock.
    ASSERT_EQ(rig.clock.sleeps.size(), 1u);
    EXPECT_EQ(rig.clock.sleeps[0], kStart + Nanos{0xFFFFFFFFu} * kMs);
}

TEST(Contract, WithoutAnOutputEveryCallKeepsTheScheduleAndFails)
{
    Rig rig;
    rig.has_output = false;
    EXPECT_FALSE(rig.player.play(329, 300));
    EXPECT_FALSE(rig.player.play(493, 200));
    EXPECT_FALSE(rig.player.play(10, 200)); // refused: takes no time
    EXPECT_FALSE(rig.player.play(698, 100));
    // A failed open is final: later calls do not try again.
    EXPECT_EQ(rig.opens, 1);
    EXPECT_EQ(rig.clock.sleeps,
              (std::vector<Nanos>{kStart + 300 * kMs, kStart + 500 * kMs, kStart + 600 * kMs}));
    rig.player.finish();
}

TEST(Contract, AFailureInTheMiddleOfATonePassesToTheClockOnSchedule)
{
    Rig rig;
    rig.device->fail_after = 14400 + 5000; // the second tone breaks a third of the way in
    EXPECT_TRUE(rig.player.play(329, 300));
    EXPECT_TRUE(rig.clock.sleeps.empty());
    rig.clock.time += 260 * kMs; // the first call returned just before its tone ended
    EXPECT_FALSE(rig.player.play(493, 300));
    EXPECT_FALSE(rig.player.play(698, 300));
    // The second tone is still due at 600 ms, counted from the end of the first, although the
    // device broke about 104 ms into it.
    EXPECT_EQ(rig.clock.sleeps, (std::vector<Nanos>{kStart + 600 * kMs, kStart + 900 * kMs}));
    // Nothing more reaches the device once it has failed.
    EXPECT_GT(rig.device->frames, 14400u);
    EXPECT_LE(rig.device->frames, 14400u + 5000u);
    rig.player.finish();
    EXPECT_FALSE(rig.device->drained);
}

TEST(Contract, TheSilentScheduleDoesNotDriftOverManyCalls)
{
    Rig rig;
    rig.has_output = false;
    // Deadlines taken from now() would drift to 10, 23, 36 ms; taken from the previous deadline
    // they stay at 10, 20, 30.
    rig.clock.lateness = 3 * kMs;
    for (int i = 1; i <= 1000; ++i)
        ASSERT_FALSE(rig.player.play(440, 10));
    ASSERT_EQ(rig.clock.sleeps.size(), 1000u);
    for (std::size_t k = 0; k < 1000; ++k)
        ASSERT_EQ(rig.clock.sleeps[k], kStart + Nanos(k + 1) * 10 * kMs) << "call " << k + 1;
}

TEST(Contract, ACallAfterAPauseStillTakesItsWholeDuration)
{
    Rig rig;
    rig.has_output = false;
    ASSERT_FALSE(rig.player.play(440, 100));
    rig.clock.time += 5000 * kMs; // the caller did something else meanwhile
    // This is kStart + 5100 ms. On the old schedule the next deadline would be 200 ms, long past,
    // and the call would take no time; it is due at 5200 instead, and the one after at 5300.
    const Nanos back = rig.clock.time;
    ASSERT_FALSE(rig.player.play(440, 100));
    ASSERT_FALSE(rig.player.play(440, 100));
    EXPECT_EQ(rig.clock.sleeps, (std::vector<Nanos>{kStart + 100 * kMs, back + 100 * kMs, back + 200 * kMs}));
}

TEST(Contract, APauseBetweenCallsEndsTheToneWithAFadeAndStartsTheNextWithOne)
{
    Rig rig;
    ASSERT_TRUE(rig.player.play(440, 100));
    rig.clock.time += 2000 * kMs; // the caller does something else; the device runs dry
    ASSERT_TRUE(rig.player.play(440, 100));
    rig.player.finish();
    const auto& s = rig.device->samples;
    // The fades lie within the tones' own frames, so the total stays 2 x 4800.
    ASSERT_EQ(s.size(), 9600u);
    // The last sample of the first tone and the first of the second: both must be near zero, or
    // the break would click.
    EXPECT_LT(std::abs(s[4799]), 200);
    EXPECT_LT(std::abs(s[4800]), 200);
}

} // namespace
} // namespace melody_test
