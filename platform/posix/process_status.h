#pragma once
// Exit statuses that a Linux backend adds to the program's own 0 and 1.
#include <cstdint>

namespace sphere::posix {

inline constexpr std::uint8_t ctrlC = 3;
// Ctrl-C found by keyAvailable is a break, as DOS's default break handling makes it: the
// process ends at once, with the status a shell reports for a program stopped by Ctrl-C.
inline constexpr std::uint8_t breakStatus = 130;

}  // namespace sphere::posix
