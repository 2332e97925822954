/*
 * Implements the video, console and exit calls on top of one shared Recording, so code that draws
 * and reads keys can run without a screen or keyboard. Each call is appended to the log in order;
 * putPixel also fills the picture, and keyAvailable and readKey draw on the scripted presses. A
 * test calls resetRecording first, since the state otherwise carries over from the test before.
 */
#include "recording_backend.h"

#include <algorithm>

#include "platform/console.h"
#include "platform/text_format.h"
#include "platform/video.h"

namespace sphere::testing {

Recording& recording() {
    static Recording theRecording;
    return theRecording;
}

void resetRecording(std::int16_t width, std::int16_t height, std::vector<KeyPress> script) {
    Recording& r = recording();
    // This also clears onPutPixel and restores idleKey, so set those after the reset.
    r = Recording{};
    r.width = width;
    r.pixels.assign(static_cast<std::size_t>(width) * height, -1);
    r.script = std::move(script);
}

std::int16_t pixelAt(std::int16_t column, std::int16_t row) {
    return recording().pixels[static_cast<std::size_t>(row) * recording().width + column];
}

std::size_t countCalls(CallKind kind) {
    const auto& calls = recording().calls;
    return static_cast<std::size_t>(std::count_if(
        calls.begin(), calls.end(), [kind](const Call& c) { return c.kind == kind; }));
}

namespace {

// A press with afterKeyTests 5 becomes due at the sixth key test (5 < 6). When readKey waits on an
// empty queue, the next press is taken early, and an undue press holds back those behind it.
void pressDueKeys(bool waiting) {
    Recording& r = recording();
    while (r.nextPress < r.script.size() &&
           (r.script[r.nextPress].afterKeyTests < r.keyTests || (waiting && r.typeAhead.empty()))) {
        r.typeAhead.push_back(r.script[r.nextPress++].code);
    }
}

}  // namespace

}  // namespace sphere::testing

namespace sphere {

using testing::CallKind;
using testing::recording;

void setVideoMode(std::uint8_t mode) {
    recording().calls.push_back({CallKind::SetVideoMode, mode});
}

void setDacRegister(std::uint16_t colourRegister, std::uint8_t red, std::uint8_t green,
                    std::uint8_t blue) {
    recording().calls.push_back({CallKind::SetDacRegister, colourRegister, red, green, blue});
}

void putPixel(std::int16_t column, std::int16_t row, std::int16_t colour) {
    testing::Recording& r = recording();
    r.calls.push_back({CallKind::PutPixel, column, row, colour});
    const auto index = static_cast<std::size_t>(row) * r.width + column;
    // The column needs its own check: at width 320, column 320 of row 0 would land on column 0 of
    // row 1. A negative row wraps to a huge index and fails the size check.
    if (column >= 0 && column < r.width && index < r.pixels.size()) r.pixels[index] = colour;
    if (r.onPutPixel != nullptr) r.onPutPixel(column, row);
}

bool keyAvailable() {
    testing::Recording& r = recording();
    r.calls.push_back({CallKind::KeyAvailable});
    ++r.keyTests;
    testing::pressDueKeys(false);
    return !r.typeAhead.empty();
}

std::int16_t readKey() {
    testing::Recording& r = recording();
    testing::pressDueKeys(true);
    std::int16_t code = r.idleKey;
    if (!r.typeAhead.empty()) {
        code = r.typeAhead.front();
        r.typeAhead.pop_front();
    }
    r.calls.push_back({CallKind::ReadKey, code});
    return code;
}

void writeStandardOutput(const char* text, std::size_t length) {
    // Logged before the append, so the call holds the offset where its text starts: 3 if "abc" was
    // written before.
    recording().calls.push_back(
        {CallKind::WriteText, static_cast<std::int32_t>(recording().output.size())});
    recording().output.append(text, length);
}

void terminate(std::uint8_t status) {
    recording().calls.push_back({CallKind::Terminate, status});
    // Throwing keeps the caller from running on, as a real exit would.
    throw testing::ProcessEnded{status};
}

}  // namespace sphere
