#include "alsa_output.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <ctime>

namespace tone {

namespace {

// ALSA and its plugins print their errors on stderr by default; the tone
// operation prints nothing.
void quiet(const char*, int, const char*, int, const char*, ...) {}

void sleep_for_frames(snd_pcm_sframes_t frames, unsigned rate)
{
    const long long ns = frames * 1'000'000'000LL / rate;
    const timespec ts{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
    nanosleep(&ts, nullptr);
}

bool configure(snd_pcm_t* pcm, unsigned& rate, unsigned& channels, snd_pcm_uframes_t& buffer,
               snd_pcm_uframes_t& period)
{
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    if (snd_pcm_hw_params_any(pcm, hw) < 0 ||
        snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0 ||
        snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16) < 0)
        return false;
    channels = 1;
    if (snd_pcm_hw_params_set_channels_near(pcm, hw, &channels) < 0)
        return false;
    rate = AlsaOutput::kRate;
    if (snd_pcm_hw_params_set_rate_near(pcm, hw, &rate, nullptr) < 0)
        return false;
    // 400 ms of buffer rides out a busy machine, and periods of 100 ms keep
    // wake-ups few. The lead between tones is kept far smaller than the
    // buffer by waiting, not by size.
    unsigned buffer_us = 400'000;
    unsigned period_us = 100'000;
    snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &buffer_us, nullptr);
    snd_pcm_hw_params_set_period_time_near(pcm, hw, &period_us, nullptr);
    if (snd_pcm_hw_params(pcm, hw) < 0)
        return false;

    snd_pcm_hw_params_get_buffer_size(hw, &buffer);
    snd_pcm_hw_params_get_period_size(hw, &period, nullptr);

    snd_pcm_sw_params_t* sw = nullptr;
    snd_pcm_sw_params_alloca(&sw);
    if (snd_pcm_sw_params_current(pcm, sw) < 0)
        return false;
    // Start once two periods are queued, so the first tone does not underrun
    // while the rest of its first chunk is written.
    snd_pcm_sw_params_set_start_threshold(pcm, sw, std::min(buffer, 2 * period));
    snd_pcm_sw_params_set_avail_min(pcm, sw, period);
    return snd_pcm_sw_params(pcm, sw) >= 0;
}

} // namespace

std::unique_ptr<Output> AlsaOutput::open()
{
    snd_lib_error_set_handler(quiet);
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
        return nullptr;
    unsigned rate = 0;
    unsigned channels = 0;
    snd_pcm_uframes_t buffer = 0;
    snd_pcm_uframes_t period = 0;
    if (!configure(pcm, rate, channels, buffer, period) || rate == 0 || channels == 0 || buffer == 0) {
        snd_pcm_close(pcm);
        return nullptr;
    }
    return std::unique_ptr<Output>(new AlsaOutput(pcm, rate, channels, buffer, period));
}

AlsaOutput::AlsaOutput(snd_pcm_t* pcm, unsigned rate, unsigned channels, snd_pcm_uframes_t buffer,
                       snd_pcm_uframes_t chunk)
    : pcm_(pcm), rate_(rate), channels_(channels), buffer_(static_cast<snd_pcm_sframes_t>(buffer))
{
    if (channels_ > 1)
        spread_.resize(std::max<snd_pcm_uframes_t>(chunk, 256) * channels_);
}

AlsaOutput::~AlsaOutput()
{
    snd_pcm_close(pcm_);
}

bool AlsaOutput::recover(int err)
{
    // An underrun (the caller paused between tones) or a suspend is
    // recoverable; anything else means the device or the server is gone.
    if (err != -EPIPE && err != -ESTRPIPE)
        return false;
    return snd_pcm_recover(pcm_, err, 1) >= 0;
}

bool AlsaOutput::write_interleaved(const std::int16_t* frames, std::size_t n)
{
    while (n > 0) {
        const snd_pcm_sframes_t r = snd_pcm_writei(pcm_, frames, n);
        if (r > 0) {
            frames += r * channels_;
            n -= static_cast<std::size_t>(r);
            continue;
        }
        if (r == -EAGAIN || r == 0) {
            const int w = snd_pcm_wait(pcm_, kStallMs);
            if (w == 0)
                return false;
            if (w < 0 && !recover(w))
                return false;
            continue;
        }
        if (!recover(static_cast<int>(r)))
            return false;
    }
    return true;
}

bool AlsaOutput::write(const std::int16_t* frames, std::size_t n)
{
    if (channels_ == 1)
        return write_interleaved(frames, n);
    const std::size_t per_chunk = spread_.size() / channels_;
    while (n > 0) {
        const std::size_t k = std::min(n, per_chunk);
        for (std::size_t i = 0; i < k; ++i)
            std::fill_n(&spread_[i * channels_], channels_, frames[i]);
        if (!write_interleaved(spread_.data(), k))
            return false;
        frames += k;
        n -= k;
    }
    return true;
}

snd_pcm_sframes_t AlsaOutput::left_to_play()
{
    const snd_pcm_state_t state = snd_pcm_state(pcm_);
    // Fewer frames than the start threshold may be queued; play them.
    if (state == SND_PCM_STATE_PREPARED && snd_pcm_start(pcm_) < 0)
        return -1;
    // Ran dry: all of it has played. Some plugins still report a few frames
    // of their own latency then.
    if (state == SND_PCM_STATE_XRUN)
        return 0;
    snd_pcm_sframes_t delay = 0;
    const int err = snd_pcm_delay(pcm_, &delay);
    if (err == -EPIPE)
        return 0;
    if (err < 0)
        return -1;
    delay = std::max<snd_pcm_sframes_t>(delay, 0);
    // A sound server's delay includes its sink's own latency, which can be
    // larger than the lead and which the next write joins anyway; what
    // still waits in the buffer bounds it.
    const snd_pcm_sframes_t avail = snd_pcm_avail(pcm_);
    if (avail == -EPIPE)
        return 0;
    if (avail < 0)
        return -1;
    return std::min(delay, std::max<snd_pcm_sframes_t>(buffer_ - avail, 0));
}

bool AlsaOutput::settle(std::uint32_t lead, std::uint32_t& queued)
{
    const auto target = static_cast<snd_pcm_sframes_t>(lead);
    snd_pcm_sframes_t last = -1;
    int still_ms = 0;
    for (;;) {
        const snd_pcm_sframes_t now = left_to_play();
        if (now < 0)
            return false;
        if (now <= target) {
            queued = static_cast<std::uint32_t>(now);
            return true;
        }
        if (now != last) {
            still_ms = 0;
            last = now;
            sleep_for_frames(now - target, rate_);
            continue;
        }
        // A device that stops moving is as good as gone.
        still_ms += 5;
        if (still_ms > kStallMs)
            return false;
        sleep_for_frames(rate_ / 200, rate_);
    }
}

bool AlsaOutput::drain()
{
    // snd_pcm_drain cannot be given a time limit, so it is only called once
    // the device has been seen to move: a stalled server does not hold the
    // process at exit.
    std::uint32_t left = 0;
    if (!settle(rate_ / 100, left))
        return false;
    snd_pcm_nonblock(pcm_, 0);
    return snd_pcm_drain(pcm_) >= 0;
}

} // namespace tone
