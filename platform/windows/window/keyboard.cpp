// The keyboard and process end of the window backend: the window's key messages fill a
// type-ahead buffer of DOS character codes, which keyAvailable tests and readKey empties. Both
// also show the screen's changes and take the window's messages, and end the program once the
// window closes. keyAvailable keeps the emulated PC's pace (platform/pace.h).
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <deque>

#include "platform/adapter/adapter.h"
#include "platform/console.h"
#include "platform/font/graphics_text.h"
#include "platform/pace.h"
#include "platform/standard_output.h"
#include "platform/type_ahead.h"
#include "platform/video.h"
#include "platform/windows/window/window.h"

namespace sphere {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t waitSliceMilliseconds = 10;

struct Keyboard {
    TypeAhead typeAhead{TypeAhead::typedLimit};
    std::int32_t rowsDrawn = 0;  // key tests since the mode set: one after each row
    Clock::time_point drawingStart{};
    double rowsPerSecond = 0;  // 0: full speed
    bool consoleTaken = false;
};

Keyboard keyboard;

// Text written to a console shows on the graphics screen too, as on a PC.
void showConsoleText(const char* text, std::size_t length) {
    vga::Adapter& screen = vga::adapter();
    font::writeOnScreen(screen, text, length);
    windows::showChanges(screen);
}

// The console's Ctrl-C, Ctrl-Break and closing end the program as closing the window does.
BOOL WINAPI noteConsoleStop(DWORD) {
    windows::noteClosed();
    return TRUE;
}

// A program of the GUI subsystem has standard handles only where its starter gave them (a
// redirection); started from a console, it writes the start line to that console.
void findStandardOutput() {
    const HANDLE given = GetStdHandle(STD_OUTPUT_HANDLE);
    if (given != nullptr && given != INVALID_HANDLE_VALUE) return;
    if (AttachConsole(ATTACH_PARENT_PROCESS) == 0) return;
    const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                       0, nullptr);
    if (console != INVALID_HANDLE_VALUE) SetStdHandle(STD_OUTPUT_HANDLE, console);
}

void takeKeys() {
    std::deque<std::uint8_t> pressed;
    windows::takeMessages(pressed);
    for (const std::uint8_t code : pressed) keyboard.typeAhead.push(code);
}

// The program's end when the user closed the window: back in text mode, as Escape leaves it.
[[noreturn]] void endAsWindowClosed() {
    setVideoMode(textMode);
    terminate(closedStatus);
}

void endIfWindowClosed() {
    if (windows::windowClosed()) endAsWindowClosed();
}

// Waits, taking messages, until the rows drawn are due at the pace or a key is pressed.
void keepPace() {
    if (keyboard.rowsPerSecond <= 0) return;
    const auto due = rowDue(keyboard.drawingStart, keyboard.rowsDrawn, keyboard.rowsPerSecond);
    for (auto now = Clock::now(); now < due && keyboard.typeAhead.empty(); now = Clock::now()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - now).count();
        windows::waitForMessages(static_cast<std::uint32_t>(left));
        takeKeys();
        endIfWindowClosed();
    }
}

}  // namespace

void windows::takeConsole() {
    if (keyboard.consoleTaken) return;
    keyboard.consoleTaken = true;
    findStandardOutput();
    standard_output::setConsoleEcho(showConsoleText);
    SetConsoleCtrlHandler(noteConsoleStop, TRUE);
    std::atexit(standard_output::flush);  // also after the normal return of main
}

void windows::startDrawing(const vga::Adapter& screen) {
    keyboard.rowsDrawn = 0;
    keyboard.drawingStart = Clock::now();
    keyboard.rowsPerSecond = rowsPerSecond(paceSetting(), screen.height);
}

bool keyAvailable() {
    ++keyboard.rowsDrawn;
    windows::showChanges(vga::adapter());
    takeKeys();
    endIfWindowClosed();
    keepPace();
    keyboard.typeAhead.endOnBreak();
    return !keyboard.typeAhead.empty();
}

std::int16_t readKey() {
    windows::showChanges(vga::adapter());  // the drawing has ended: show all of it
    takeKeys();
    endIfWindowClosed();
    if (keyboard.typeAhead.empty()) windows::showClosingWait();
    while (keyboard.typeAhead.empty()) {
        windows::waitForMessages(waitSliceMilliseconds);
        takeKeys();
        endIfWindowClosed();
    }
    return keyboard.typeAhead.pop();
}

void terminate(std::uint8_t status) {
    standard_output::flush();
    ExitProcess(status);
}

}  // namespace sphere
