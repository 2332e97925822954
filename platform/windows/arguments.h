#pragma once
// The command line's arguments as UTF-8, whatever the user's code page: main's argv holds
// only what the code page can spell, and a file name outside it would be lost.
#include <string>
#include <vector>

namespace sphere::windows {

// The arguments after the program's name.
std::vector<std::string> commandLineArguments();

}  // namespace sphere::windows
