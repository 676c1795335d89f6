#include "beep.h"

#include "alsa_output.h"
#include "player.h"
#include "silent_clock.h"

#include <array>
#include <csignal>
#include <cstdlib>

namespace tone {

Player::Player(OutputOpener open, Clock& clock) : open_(std::move(open)), clock_(clock) {}

bool Player::play(std::uint32_t frequency, std::uint32_t duration)
{
    if (frequency < kMinFrequency || frequency > kMaxFrequency)
        return false;
    if (duration == 0)
        return true;

    const Nanos now = clock_.now();
    const bool first = !started_;
    if (first) {
        started_ = true;
        output_ = open_();
        if (output_)
            synth_.emplace(output_->rate());
    }
    // Each tone ends where the previous one ended plus its own duration, so
    // late wake-ups never add up. A caller that comes back long after the
    // last tone ended starts the schedule afresh.
    if (first || now - schedule_end_ > kResumeAfter)
        schedule_end_ = now;
    schedule_end_ += Nanos{duration} * 1'000'000;

    if (output_) {
        const std::uint64_t rate = output_->rate();
        const std::uint64_t from = (total_ms_ * rate + 500) / 1000;
        total_ms_ += duration;
        const std::uint64_t to = (total_ms_ * rate + 500) / 1000;
        // The caller paused long enough for the device to run dry: what was
        // held back of the last tone stops after silence, so it fades out.
        if (now > runs_dry_at_)
            synth_->end();
        if (play_on_output(frequency, to - from))
            return true;
        lose_output();
    }
    clock_.sleep_until(schedule_end_);
    return false;
}

bool Player::play_on_output(std::uint32_t frequency, std::uint64_t frames)
{
    // Frequencies at or above half the rate cannot be reproduced; they keep
    // their time in silence rather than alias into other notes.
    if (std::uint64_t{frequency} * 2 >= output_->rate())
        synth_->silence(frames);
    else
        synth_->tone(frequency, frames);
    if (!write_rendered())
        return false;
    const std::uint32_t lead = output_->rate() * kLeadMs / 1000;
    std::uint32_t queued = 0;
    if (!output_->settle(lead, queued))
        return false;
    runs_dry_at_ = clock_.now() + Nanos{queued} * 1'000'000'000 / output_->rate();
    return true;
}

bool Player::write_rendered()
{
    std::array<std::int16_t, kChunkFrames> chunk{};
    while (const std::size_t n = synth_->render(chunk.data(), chunk.size())) {
        if (!output_->write(chunk.data(), n))
            return false;
    }
    return true;
}

void Player::lose_output()
{
    output_.reset();
    synth_.reset();
}

void Player::finish()
{
    if (!output_)
        return;
    synth_->end();
    if (write_rendered())
        output_->drain();
    lose_output();
}

} // namespace tone

namespace {

tone::MonotonicClock monotonic_clock;

tone::Player& player();

void finish_at_exit()
{
    try {
        player().finish();
    } catch (...) {
    }
}

void ignore_broken_pipe()
{
    // A sound server that goes away must not take the process with it. Only
    // the default action is replaced: a caller's own choice stands.
    struct sigaction old {};
    if (sigaction(SIGPIPE, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGPIPE, &ignore, nullptr);
    }
}

tone::Player& player()
{
    // Built on first use, so nothing runs before main. The exit cleanup is
    // registered after the player is built, so it runs before the player is
    // destroyed.
    static tone::Player instance(tone::AlsaOutput::open, monotonic_clock);
    static const bool hooked = [] {
        ignore_broken_pipe();
        return std::atexit(finish_at_exit) == 0;
    }();
    static_cast<void>(hooked);
    return instance;
}

} // namespace

bool Beep(std::uint32_t frequency, std::uint32_t duration)
{
    try {
        return player().play(frequency, duration);
    } catch (...) {
        return false;
    }
}
