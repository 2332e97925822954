#pragma once
// The whole life of either program: mode, palette, lens tables, picture, closing key, text mode.
// Either program runs on one thread, the one that calls runProgram: the drawing and the backend
// that shows it take turns there (the backend after each row, in keyAvailable, and in readKey),
// and neither the core nor a backend starts another, so no data here or in a backend is shared
// between threads.
#include <cstdint>

#include "core/profile.h"

namespace sphere {

inline constexpr std::int16_t escapeKey = 27;
inline constexpr std::int16_t extendedKeyPrefix = 0;  // the second code follows on the next read
inline constexpr std::uint8_t escapeStatus = 1;

// Returns 0 after any closing key but Escape; after Escape the process ends at the closing
// wait with status 1.
std::int16_t runProgram(const Profile& profile);

}  // namespace sphere
