#pragma once
// Ctrl-C in a Linux backend's type-ahead, as DOS's default break handling treats it: found by
// keyAvailable as the next key, it ends the process at once with breakStatus.
#include <cstdint>
#include <deque>

#include "platform/console.h"
#include "platform/keyboard/pc_keyboard.h"
#include "platform/posix/process_status.h"

namespace sphere::posix {

// For keyAvailable: ends the process through terminate when Ctrl-C is the next code to read.
inline void endOnBreak(const std::deque<std::uint8_t>& typeAhead) {
    if (!typeAhead.empty() && typeAhead.front() == pc::ctrlC) terminate(breakStatus);
}

}  // namespace sphere::posix
