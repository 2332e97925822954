#pragma once
// writeText for every backend: the formatting, which needs no C library, and the hand-over of
// the text to the backend's standard output.
#include <cstdarg>
#include <cstddef>

namespace sphere {

// Expands "%d" (an int, as a signed decimal) and "%%" into out, copying everything else;
// stops at capacity. Returns the length written (no terminating zero).
std::size_t formatText(char* out, std::size_t capacity, const char* format, std::va_list values);

// Defined by each backend: writes the text of one writeText call to standard output.
void writeStandardOutput(const char* text, std::size_t length);

}  // namespace sphere
