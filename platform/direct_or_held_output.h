#pragma once
// Standard output as DOS gives it: on a console each text is written at once, as it comes;
// elsewhere it is held, 512 bytes at a time (see held_output.h). The system's part comes as the
// two functions it is made with: one writes bytes out, the other is called before the first
// write and tells whether standard output is a console.
#include <cstddef>

#include "platform/held_output.h"

namespace sphere {

using IsConsole = bool (*)();

template <WriteOut writeOut, IsConsole isConsole>
struct DirectOrHeldOutput {
    bool decided = false;
    bool toConsole = false;
    bool consoleLineOpen = false;  // text went to the console and no line end followed
    // Shown each text written to the console, after it is written there.
    void (*consoleEcho)(const char* text, std::size_t length) = nullptr;
    HeldOutput<writeOut> held;

    void write(const char* text, std::size_t length) {
        if (!decided) {
            decided = true;
            toConsole = isConsole();
        }
        if (toConsole) {
            writeOut(text, length);
            if (length > 0) consoleLineOpen = text[length - 1] != '\n';
            if (consoleEcho != nullptr) consoleEcho(text, length);
            return;
        }
        held.write(text, length);
    }
};

}  // namespace sphere
