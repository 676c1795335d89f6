// A Beep that records its calls instead of sounding, for testing the program
// on its own. The calls are written, one "frequency duration" a line, to the
// file named by MELODY_TEST_RECORD when the process exits; with
// MELODY_TEST_BEEP_FAILS set, every call fails.
#include "beep.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct Recorder {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> calls;

    ~Recorder()
    {
        const char* path = std::getenv("MELODY_TEST_RECORD");
        if (!path)
            return;
        if (std::FILE* f = std::fopen(path, "w")) {
            for (const auto& [frequency, duration] : calls)
                std::fprintf(f, "%u %u\n", frequency, duration);
            std::fclose(f);
        }
    }
};

Recorder recorder;

} // namespace

bool Beep(std::uint32_t frequency, std::uint32_t duration)
{
    recorder.calls.emplace_back(frequency, duration);
    return std::getenv("MELODY_TEST_BEEP_FAILS") == nullptr;
}
