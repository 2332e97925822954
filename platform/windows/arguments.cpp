/*
 * Splits the process's wide command line and converts each argument after the first to UTF-8.
 */
#include "platform/windows/arguments.h"

#include <windows.h>

#include <shellapi.h>

#include "platform/windows/wide_text.h"

namespace sphere::windows {

std::vector<std::string> commandLineArguments() {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    // If splitting fails, wide is null and the result stays empty.
    for (int i = 1; wide != nullptr && i < count; ++i) arguments.push_back(utf8Text(wide[i]));
    LocalFree(static_cast<HLOCAL>(wide));
    return arguments;
}

}  // namespace sphere::windows
