// ALSA's "default" device: on a desktop it reaches PipeWire or PulseAudio,
// elsewhere the sound card.
#pragma once

#include "output.h"

#include <alsa/asoundlib.h>

#include <memory>
#include <vector>

namespace tone {

class AlsaOutput final : public Output {
  public:
    static constexpr unsigned kRate = 48000;
    // No progress for this long means the device has stalled for good.
    static constexpr int kStallMs = 1000;

    // Opens "default", or gives nullptr when it cannot be opened or set up.
    static std::unique_ptr<Output> open();

    AlsaOutput(const AlsaOutput&) = delete;
    AlsaOutput& operator=(const AlsaOutput&) = delete;
    ~AlsaOutput() override;

    unsigned rate() const override { return rate_; }
    bool write(const std::int16_t* frames, std::size_t n) override;
    bool settle(std::uint32_t lead, std::uint32_t& queued) override;
    bool drain() override;

  private:
    AlsaOutput(snd_pcm_t* pcm, unsigned rate, unsigned channels, snd_pcm_uframes_t buffer,
               snd_pcm_uframes_t chunk);
    bool write_interleaved(const std::int16_t* frames, std::size_t n);
    bool recover(int err);
    // Frames not yet played, or -1 when the device has failed.
    snd_pcm_sframes_t left_to_play();

    snd_pcm_t* pcm_;
    unsigned rate_;
    unsigned channels_;
    snd_pcm_sframes_t buffer_;
    std::vector<std::int16_t> spread_; // mono spread over the channels, when more than one
};

} // namespace tone
