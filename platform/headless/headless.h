#pragma once
// Control of the headless backend, for the tool that runs a program without a display: keys
// from a script, and the screen as the program left it.
#include <cstdint>
#include <vector>

#include "platform/adapter/adapter.h"

namespace sphere::headless {

// A key pressed once afterRows rows have been finished (0: before the drawing or during its
// first row). codes holds one code, or 0 and a second code for an extended key.
struct ScriptedKey {
    std::int32_t afterRows;
    std::vector<std::uint8_t> codes;
};

// What readKey gets once the script is used up.
inline constexpr std::uint8_t enterKey = 13;

void setKeyScript(std::vector<ScriptedKey> keys);

// Called as the process ends (normal end, terminate, break), after standard output is written
// out; may end the process itself with another status.
using EndHook = void (*)(std::uint8_t status);
void setEndHook(EndHook hook);

// Writes out standard output, runs the end hook and ends the process.
[[noreturn]] void endProcess(std::uint8_t status);

// The screen as it stood when the program last switched to text mode, or the live screen if
// it never did (after a break).
const vga::Adapter& keptScreen();

}  // namespace sphere::headless
