#pragma once
// Standard output redirected to a file, as DOS holds it: 512 bytes are kept and written out
// when the buffer is full and when the process ends. Shared by the DOS programs and the Linux
// backends; it compiles freestanding, without the C library.
#include <cstddef>

namespace sphere {

inline constexpr std::size_t heldOutputSize = 512;  // what DOS holds for a file

// Where the held bytes go; its failures are the writer's to ignore or report.
using WriteOut = void (*)(const char* data, std::size_t length);

// The writer is part of the type, so a HeldOutput is all zeros until text comes: the DOS
// programs keep it in their uninitialised data, which the .COM file does not carry.
template <WriteOut writeOut>
class HeldOutput {
public:
    // Keeps text, writing out each buffer it fills.
    void write(const char* text, std::size_t length) {
        while (length > 0) {
            const std::size_t room = heldOutputSize - held;
            const std::size_t part = length < room ? length : room;
            for (std::size_t i = 0; i < part; ++i) buffer[held + i] = text[i];
            held += part;
            text += part;
            length -= part;
            if (held == heldOutputSize) flush();
        }
    }

    // Writes out what is held, if anything.
    void flush() {
        if (held == 0) return;
        writeOut(buffer, held);
        held = 0;
    }

private:
    char buffer[heldOutputSize] = {};
    std::size_t held = 0;
};

}  // namespace sphere
