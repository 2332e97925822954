#pragma once
// A name as a message shows it: quoted as the GNU tools quote file names, so that every byte is
// seen and the message stays on its line.
#include <string>
#include <string_view>

namespace sphere {

// 'name'; "name" for one with a single quote and nothing else to escape; control characters and
// bytes that are not UTF-8 as $'...' pieces of C escapes ('a'$'\n''b'), as a shell reads them
// back.
std::string quotedName(std::string_view name);

}  // namespace sphere
