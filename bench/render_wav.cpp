// render_wav FILE: writes the melody as a 48 kHz mono 16-bit WAV file, made
// by the same synthesis the tone library plays, for the benchmark's peers.
#include "score.h"
#include "synth.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// Renders the whole score into memory, then writes it out behind a header. Each note is drained
// from the synth before the next is set, and a last drain follows end(). The file is opened only
// after that, since the header needs the final byte count.
constexpr unsigned kRate = 48000;

// Shifts make the bytes little-endian on any host: 48000 (0xBB80) becomes 80 BB 00 00.
void put32(std::FILE* f, std::uint32_t v)
{
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    std::fwrite(b, 1, 4, f);
}

void put16(std::FILE* f, std::uint16_t v)
{
    const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    std::fwrite(b, 1, 2, f);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: render_wav FILE\n");
        return 2;
    }
    tone::ToneSynth synth(kRate);
    std::vector<std::int16_t> samples;
    std::int16_t chunk[2400];
    auto take = [&] {
        while (const std::size_t n = synth.render(chunk, std::size(chunk)))
            samples.insert(samples.end(), chunk, chunk + n);
    };
    for (const auto& note : melody_test::kScore) {
        // Widened to 64 bits before multiplying; 300 ms gives 14400 frames.
        synth.tone(note.frequency, std::uint64_t{note.duration} * kRate / 1000);
        take();
    }
    synth.end();
    take();

    std::FILE* f = std::fopen(argv[1], "wb");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    const auto bytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::fwrite("RIFF", 1, 4, f);
    // The RIFF size leaves out the first 8 bytes: WAVE (4), the fmt chunk (24) and the data header
    // (8) make 36.
    put32(f, 36 + bytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    put32(f, 16);
    put16(f, 1); // PCM
    put16(f, 1); // mono
    put32(f, kRate);
    put32(f, kRate * 2);
    put16(f, 2);
    put16(f, 16);
    std::fwrite("data", 1, 4, f);
    put32(f, bytes);
    for (std::int16_t s : samples)
        put16(f, static_cast<std::uint16_t>(s));
    // Buffered writes can fail as late as here, so fclose decides the exit status.
    return std::fclose(f) == 0 ? 0 : 1;
}
