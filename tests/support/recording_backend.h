#pragma once
// A backend for tests of the core: records every video and console call, holds the picture
// as the pixel values handed to putPixel, and answers key tests from a script.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace sphere::testing {

enum class CallKind {
    SetVideoMode,
    SetDacRegister,
    PutPixel,
    KeyAvailable,
    ReadKey,
    WriteText,
    Terminate
};

struct Call {
    CallKind kind;
    std::int32_t a = 0, b = 0, c = 0, d = 0;  // the call's arguments, or the key read
};

struct KeyPress {
    std::int32_t afterKeyTests;  // waiting from the key test after this many rows on
    std::int16_t code;
};

struct Recording {
    std::vector<Call> calls;
    std::string output;                // all text written
    std::vector<std::int16_t> pixels;  // pixel values by row and column, -1 where none drawn
    std::int16_t width = 0;
    std::int32_t keyTests = 0;
    std::vector<KeyPress> script;  // pressed in order
    std::size_t nextPress = 0;
    std::deque<std::int16_t> typeAhead;
    std::int16_t idleKey = 13;  // what readKey gets once the script is used up
    void (*onPutPixel)(std::int16_t column, std::int16_t row) = nullptr;  // called by each putPixel
};

// Thrown by terminate, so a test sees the end of the process without it.
struct ProcessEnded {
    std::uint8_t status;
};

Recording& recording();
void resetRecording(std::int16_t width, std::int16_t height, std::vector<KeyPress> script = {});

std::int16_t pixelAt(std::int16_t column, std::int16_t row);
std::size_t countCalls(CallKind kind);

}  // namespace sphere::testing
