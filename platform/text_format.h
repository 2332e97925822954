#pragma once
// The formatting behind writeText, shared by every backend; needs no C library.
#include <cstdarg>
#include <cstddef>

namespace sphere {

// Expands "%d" (an int, as a signed decimal) and "%%" into out, copying everything else;
// stops at capacity. Returns the length written (no terminating zero).
std::size_t formatText(char* out, std::size_t capacity, const char* format, std::va_list values);

}  // namespace sphere
