// Listens to a recording of the melody and says whether it holds: the tones
// it hears, their pitch and length, and any gap or jump in the waveform.
#pragma once

#include "score.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace melody_test {

struct HeardTone {
    double start_ms; // from the start of the recording
    double length_ms;
    double frequency; // Hz
};

struct Gap {
    double at_ms;
    double length_ms;
};

struct Jump {
    double at_ms;
    double size;  // sample-to-sample step
    double limit; // the largest step a clean sine there can make
};

struct Hearing {
    std::vector<HeardTone> tones;
    std::vector<Gap> gaps; // silence inside the sound
    std::vector<Jump> jumps;
    double peak = 0; // largest sample magnitude
};

// Reads a raw recording: signed 16-bit little-endian mono samples. Empty
// when the file cannot be read.
std::vector<std::int16_t> read_recording(const std::string& path);

// Splits the sound into tones by frequency.
Hearing listen(std::span<const std::int16_t> samples, unsigned rate);

struct Tolerance {
    double frequency_hz = 0.5;
    double length_ms = 2.0;
    double edge_length_ms = 3.5; // first and last tone, whose edges the stream blurs
};

struct Verdict {
    bool holds = false;
    std::vector<std::string> faults; // each starts with its kind: "count", "pitch", "length", "gap", "jump"
    std::string report;              // the tones heard, one a line
};

Verdict judge(const Hearing& heard, std::span<const Note> score, Tolerance tolerance = {});

} // namespace melody_test
