#pragma once
// Text between the program's UTF-8 and the wide characters of Windows' own functions, which
// take every file name (the ANSI ones only those of the user's code page).
#include <string>

namespace sphere::windows {

// Invalid UTF-8 becomes U+FFFD.
std::wstring wideText(const std::string& text);
std::string utf8Text(const std::wstring& text);

}  // namespace sphere::windows
