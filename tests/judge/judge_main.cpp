// judge FILE [RATE]: judges a raw recording (signed 16-bit little-endian
// mono) of the melody; prints the tones heard and any fault, exits 0 when
// it holds.
#include "judge.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: judge FILE [RATE]\n");
        return 2;
    }
    const unsigned rate = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : 48000;
    const std::vector<std::int16_t> samples = melody_test::read_recording(argv[1]);
    if (samples.empty()) {
        std::fprintf(stderr, "judge: %s is missing or empty\n", argv[1]);
        return 2;
    }
    const auto verdict = melody_test::judge(melody_test::listen(samples, rate), melody_test::kScore);
    std::fputs(verdict.report.c_str(), stdout);
    for (const auto& f : verdict.faults)
        std::printf("FAULT %s\n", f.c_str());
    std::printf("%s\n", verdict.holds ? "holds" : "does not hold");
    return verdict.holds ? 0 : 1;
}
