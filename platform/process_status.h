#pragma once
// The exit statuses a backend adds to the program's own (0 after a closing key, escapeStatus
// after Escape), the same in every backend that has the case. The platform does not include the
// core, which calls it: core/program.cpp checks that closedStatus is its escapeStatus.
#include <cstdint>

namespace sphere {

// Closing the window, SIGINT and SIGTERM end the program as Escape does.
inline constexpr std::uint8_t closedStatus = 1;
// The program cannot work where it runs: no display or no SDL for a window, a display or window
// lost.
inline constexpr std::uint8_t cannotWorkStatus = 2;
// Ctrl-C found by keyAvailable is a break, as DOS's default break handling makes it: the
// process ends at once, with the status a shell reports for a program stopped by Ctrl-C.
inline constexpr std::uint8_t breakStatus = 130;

}  // namespace sphere
