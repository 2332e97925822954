#pragma once
// The exit statuses of the Linux backends. The program's own are 0 after a closing key and
// escapeStatus after Escape; these are the ones a backend adds.
#include <cstdint>

#include "core/program.h"

namespace sphere::posix {

// Closing the window, SIGINT and SIGTERM end the program as Escape does.
inline constexpr std::uint8_t closedStatus = escapeStatus;
// The program cannot work where it runs: no display or no SDL for a window, a display or window
// lost.
inline constexpr std::uint8_t cannotWorkStatus = 2;
// Ctrl-C found by keyAvailable is a break, as DOS's default break handling makes it: the
// process ends at once, with the status a shell reports for a program stopped by Ctrl-C.
inline constexpr std::uint8_t breakStatus = 130;

}  // namespace sphere::posix
