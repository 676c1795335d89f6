// The melody as the tests expect to hear it, written out independently of
// the program's own source.
#pragma once

#include <array>
#include <cstdint>

namespace melody_test {

struct Note {
    std::uint32_t frequency;
    std::uint32_t duration;
    bool operator==(const Note&) const = default;
};

// One phrase; the second repeats it with a shorter last note.
inline constexpr std::array<Note, 16> kPhrase{{
    {329, 300},
    {493, 300},
    {698, 300},
    {659, 600},
    {783, 300},
    {698, 300},
    {659, 600},
    {329, 100},
    {493, 300},
    {698, 300},
    {659, 600},
    {392, 250},
    {440, 200},
    {587, 300},
    {349, 250},
    {587, 500},
}};

inline constexpr std::array<Note, 32> kScore = [] {
    std::array<Note, 32> s{};
    for (std::size_t i = 0; i < 16; ++i)
        s[i] = s[i + 16] = kPhrase[i];
    s[31].duration = 400;
    return s;
}();

} // namespace melody_test
