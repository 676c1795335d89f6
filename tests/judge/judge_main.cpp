// judge FILE [RATE]: judges a raw recording (signed 16-bit little-endian
// mono) of the melody; prints the tones heard and any fault, exits 0 when
// it holds.
#include "judge.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: judge FILE [RATE]\n");
        return 2;
    }
    const unsigned rate = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : 48000;
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "judge: cannot read %s\n", argv[1]);
        return 2;
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                               (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    const auto verdict = melody_test::judge(melody_test::listen(samples, rate), melody_test::kScore);
    std::fputs(verdict.report.c_str(), stdout);
    for (const auto& f : verdict.faults)
        std::printf("FAULT %s\n", f.c_str());
    std::printf("%s\n", verdict.holds ? "holds" : "does not hold");
    return verdict.holds ? 0 : 1;
}
