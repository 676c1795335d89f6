// Sine synthesis for back-to-back tones. Pure: knows nothing of devices.
//
// The phase runs on from tone to tone, so consecutive tones join without a
// jump. Sound that starts after silence fades in, sound that stops fades
// out, each over a short ramp. Whether a tone stops or is followed by another
// is only known at the next call, so the last ramp's worth of every tone is
// held back until then.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tone {

class ToneSynth {
  public:
    static constexpr double kAmplitude = 0.4; // of full scale
    static constexpr unsigned kRampMs = 2;

    explicit ToneSynth(unsigned rate);

    unsigned rate() const { return rate_; }
    unsigned ramp_frames() const { return ramp_frames_; }

    // Queues a tone of `frames` frames. `render` must have returned 0 since
    // the last call, so nothing but the held-back tail is left of the past.
    void tone(double frequency, std::uint64_t frames);
    // Queues silence; a sounding tone fades out first.
    void silence(std::uint64_t frames);
    // Ends the sound: a sounding tone fades out.
    void end();

    // Writes up to `max` frames of what can be rendered now; 0 when nothing
    // is left until the next call.
    std::size_t render(std::int16_t* out, std::size_t max);

  private:
    enum class Edge { open, joined, fades };
    struct Segment {
        double step = 0; // phase advance per frame, in cycles; 0 is silence
        std::uint64_t frames = 0;
        std::uint64_t done = 0;
        bool fades_in = false;
        Edge end = Edge::fades;

        std::uint64_t renderable(unsigned ramp) const;
    };

    void close_current(Edge how);
    std::size_t render_segment(Segment& s, std::int16_t* out, std::size_t max);
    double gain(const Segment& s, std::uint64_t i) const;

    unsigned rate_;
    unsigned ramp_frames_;
    double phase_ = 0; // in cycles, [0, 1)
    Segment previous_;
    Segment current_;
};

} // namespace tone
