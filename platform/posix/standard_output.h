#pragma once
// Standard output as DOS gives it: straight through on a terminal, through a 512-byte buffer
// when redirected. Failed writes and closed pipes are ignored. writeText is defined here.
#include <cstddef>

namespace sphere::posix {

void writeStandardOutput(const char* text, std::size_t length);

// Writes out what the buffer still holds (terminate and the normal end call it).
void flushStandardOutput();

}  // namespace sphere::posix
