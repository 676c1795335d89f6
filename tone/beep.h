// The tone operation: sounds one sine tone and returns when it has sounded.
#pragma once

#include <cstdint>

// Sounds `frequency` Hz for `duration` ms through the default sound output.
// Returns false at once for a frequency outside 37..32767 Hz and true at once
// for a zero duration. Otherwise it blocks for the tone's duration, and
// returns false when no sound output works (the time is kept all the same).
// Never throws, never prints.
bool Beep(std::uint32_t frequency, std::uint32_t duration);
