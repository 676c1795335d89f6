// The tone operation's contract, apart from the process-wide instance that
// `Beep` uses: argument range, the melody's schedule, which output is used.
#pragma once

#include "output.h"
#include "synth.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace tone {

class Player {
  public:
    static constexpr std::uint32_t kMinFrequency = 37;
    static constexpr std::uint32_t kMaxFrequency = 32767;
    // What is left of a tone in the device when the call returns: enough to
    // cover a sound server's wake-up period (about 21 ms for PipeWire) with
    // margin, so the next tone joins it with no gap.
    static constexpr std::uint32_t kLeadMs = 40;
    static constexpr std::size_t kChunkFrames = 4800;
    // A call this long after the schedule's last tone ended is not part of
    // the same run of tones: the schedule restarts from it.
    static constexpr Nanos kResumeAfter = 100'000'000;

    Player(OutputOpener open, Clock& clock);

    // Same contract as `Beep`.
    bool play(std::uint32_t frequency, std::uint32_t duration);
    // Lets the last tone fade out and play to its end, then closes the output.
    void finish();

    // Whether an output was opened and still works.
    bool sounding() const { return output_ != nullptr; }
    bool started() const { return started_; }

  private:
    bool play_on_output(std::uint32_t frequency, std::uint64_t frames);
    bool write_rendered();
    void lose_output();

    OutputOpener open_;
    Clock& clock_;
    bool started_ = false;
    std::unique_ptr<Output> output_;
    std::optional<ToneSynth> synth_;
    Nanos schedule_end_ = 0;     // when the last tone ends, on the melody's schedule
    std::uint64_t total_ms_ = 0; // of all tones so far, to place them on whole frames
    Nanos runs_dry_at_ = 0;      // when the device will have played all it holds
};

} // namespace tone
