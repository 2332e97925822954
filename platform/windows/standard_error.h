#pragma once
// Standard error of a Windows process.
#include <string>

namespace sphere::windows {

// Whether it is a console, where text shows as it is written.
bool standardErrorIsConsole();

// Writes UTF-8 text to it: as wide characters to a console (right in any code page), as the
// bytes they are to a file or a pipe.
void writeStandardError(const std::string& text);

}  // namespace sphere::windows
