#pragma once
// The command that starts sphere-render: in a cross build, the emulator and its options first
// (SPHERE_RENDER_EMULATOR, its words split at '|'). Each test target defines SPHERE_RENDER_PATH.
#include <cstddef>
#include <string>
#include <vector>

namespace sphere::testing {

inline std::vector<std::string> renderCommand() {
    std::vector<std::string> command;
#ifdef SPHERE_RENDER_EMULATOR
    const std::string emulator = SPHERE_RENDER_EMULATOR;
    for (std::size_t start = 0, end = 0; end != std::string::npos; start = end + 1) {
        end = emulator.find('|', start);
        command.push_back(emulator.substr(start, end - start));
    }
#endif
    command.push_back(SPHERE_RENDER_PATH);
    return command;
}

}  // namespace sphere::testing
