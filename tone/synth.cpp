/*
 * Renders queued tones and silences as 16-bit samples, holding at most two segments at a time.
 * Queuing a new one settles how the open tone ends and moves it to previous_, whose held-back tail
 * is rendered before current_ starts. Both share phase_, which keeps a joined pair continuous.
 */
#include "synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tone {

namespace {

double ramp_shape(double x) // 0 -> 0, 1 -> 1, smooth at both ends
{
    return 0.5 - 0.5 * std::cos(std::numbers::pi * x);
}

} // namespace

std::uint64_t ToneSynth::Segment::renderable(unsigned ramp) const
{
    // An open tone keeps its last ramp back: at 48000 Hz the ramp is 96 frames, so 4800 frames
    // yield 4704 for now. A tone no longer than the ramp yields 0 until it is closed.
    if (end != Edge::open || step == 0)
        return frames;
    return frames - std::min<std::uint64_t>(ramp, frames);
}

ToneSynth::ToneSynth(unsigned rate) : rate_(rate), ramp_frames_(rate * kRampMs / 1000) {}

void ToneSynth::close_current(Edge how)
{
    if (current_.end == Edge::open) {
        current_.end = how;
        previous_ = current_;
    }
}

void ToneSynth::tone(double frequency, std::uint64_t frames)
{
    // Read before close_current, which changes the edge this tests.
    const bool sounding = current_.end == Edge::open;
    close_current(Edge::joined);
    current_ = Segment{frequency / rate_, frames, 0, !sounding, Edge::open};
}

void ToneSynth::silence(std::uint64_t frames)
{
    close_current(Edge::fades);
    current_ = Segment{0, frames, 0, false, Edge::fades};
}

void ToneSynth::end()
{
    close_current(Edge::fades);
    current_ = Segment{};
}

double ToneSynth::gain(const Segment& s, std::uint64_t i) const
{
    double g = 1;
    if (s.fades_in && i < ramp_frames_)
        g = ramp_shape((static_cast<double>(i) + 0.5) / ramp_frames_);
    // Unsigned, so i must stay below s.frames or this wraps.
    const std::uint64_t left = s.frames - 1 - i;
    // In a tone shorter than two ramps the fades overlap, and the smaller gain wins.
    if (s.end == Edge::fades && left < ramp_frames_)
        g = std::min(g, ramp_shape((static_cast<double>(left) + 0.5) / ramp_frames_));
    return g;
}

std::size_t ToneSynth::render_segment(Segment& s, std::int16_t* out, std::size_t max)
{
    const std::uint64_t stop = s.renderable(ramp_frames_);
    // Capping done at stop keeps the unsigned subtraction from wrapping.
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(max, stop - std::min(stop, s.done)));
    if (s.step == 0) {
        std::fill_n(out, n, std::int16_t{0});
        s.done += n;
        return n;
    }
    constexpr double scale = kAmplitude * 32767.0;
    const bool edges = s.fades_in || s.end == Edge::fades;
    // A rotating phasor instead of a sine per sample; it is set from the
    // exact phase at every call, so rounding cannot build up.
    const double turn = 2 * std::numbers::pi;
    double re = std::cos(turn * phase_);
    double im = std::sin(turn * phase_);
    const double step_re = std::cos(turn * s.step);
    const double step_im = std::sin(turn * s.step);
    for (std::size_t k = 0; k < n; ++k, ++s.done) {
        double v = scale * im;
        if (edges)
            v *= gain(s, s.done);
        out[k] = static_cast<std::int16_t>(std::lrint(v));
        const double next_re = re * step_re - im * step_im;
        im = im * step_re + re * step_im;
        re = next_re;
    }
    phase_ += s.step * static_cast<double>(n);
    // Only the fraction of a cycle matters to the sine; dropping whole cycles keeps precision over
    // long runs.
    phase_ -= std::floor(phase_);
    return n;
}

std::size_t ToneSynth::render(std::int16_t* out, std::size_t max)
{
    std::size_t n = 0;
    if (previous_.done < previous_.frames)
        n = render_segment(previous_, out, max);
    // Tested again because the call above may just have finished previous_; current_ then fills
    // the rest of the same buffer.
    if (previous_.done >= previous_.frames)
        n += render_segment(current_, out + n, max - n);
    return n;
}

} // namespace tone
