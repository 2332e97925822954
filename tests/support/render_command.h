#pragma once
// The command that starts sphere-render: in a cross build, the emulator and its options first
// (SPHERE_RENDER_EMULATOR, its words split at '|'). A test target that starts sphere-render
// defines SPHERE_RENDER_PATH.
// Where the environment variable SPHERE_RENDER_EMULATOR is set, its words (split at spaces)
// start the program instead, as the tests on emulated older processors run it.
#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

namespace sphere::testing {

inline std::vector<std::string> splitWords(const std::string& words, char separator) {
    std::vector<std::string> split;
    for (std::size_t start = 0, end = 0; end != std::string::npos; start = end + 1) {
        end = words.find(separator, start);
        if (end != start && start < words.size()) split.push_back(words.substr(start, end - start));
    }
    return split;
}

// The words a cross-built program of the build starts with: the emulator and its options.
inline std::vector<std::string> emulatorCommand() {
    std::vector<std::string> command;
    if (const char* emulator = std::getenv("SPHERE_RENDER_EMULATOR"); emulator != nullptr) {
        command = splitWords(emulator, ' ');
    } else {
#ifdef SPHERE_RENDER_EMULATOR
        command = splitWords(SPHERE_RENDER_EMULATOR, '|');
#endif
    }
    return command;
}

#ifdef SPHERE_RENDER_PATH
inline std::vector<std::string> renderCommand() {
    std::vector<std::string> command = emulatorCommand();
    command.push_back(SPHERE_RENDER_PATH);
    return command;
}
#endif

}  // namespace sphere::testing
