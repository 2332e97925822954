// Standard output of a Windows process as DOS gives it: straight through on a console, through
// a 512-byte buffer when redirected to a file or a pipe. Bytes are written as they are, never
// turned into text-mode line ends. A program with no standard output (a window program started
// from the desktop) writes nothing.
#include <windows.h>

#include "platform/held_output.h"
#include "platform/posix/standard_output.h"
#include "platform/text_format.h"
#include "platform/windows/console.h"

namespace sphere::posix {

namespace {

// Failed writes are ignored: nothing reports them.
void writeAll(const char* data, std::size_t length) {
    const HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
    while (length > 0) {
        DWORD written = 0;
        const DWORD part = length < 0x10000 ? static_cast<DWORD>(length) : 0x10000;
        if (WriteFile(handle, data, part, &written, nullptr) == 0 || written == 0) return;
        data += written;
        length -= written;
    }
}

struct StandardOutput {
    bool decided = false;
    bool toConsole = false;
    bool consoleLineOpen = false;  // text went to the console and no line end followed
    HeldOutput<writeAll> held;
};

constinit StandardOutput output;
ConsoleEcho consoleEcho = nullptr;

bool isConsole(DWORD standardHandle) {
    const HANDLE handle = GetStdHandle(standardHandle);
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode) != 0;
}

void decideOnce() {
    if (output.decided) return;
    output.decided = true;
    output.toConsole = isConsole(STD_OUTPUT_HANDLE);
}

}  // namespace

void setConsoleEcho(ConsoleEcho echo) { consoleEcho = echo; }

bool terminalLineOpen() { return output.consoleLineOpen; }

void flushStandardOutput() { output.held.flush(); }

}  // namespace sphere::posix

bool sphere::windows::standardErrorIsConsole() { return posix::isConsole(STD_ERROR_HANDLE); }

namespace sphere {

void writeStandardOutput(const char* text, std::size_t length) {
    using namespace posix;
    decideOnce();
    if (output.toConsole) {
        writeAll(text, length);
        if (length > 0) output.consoleLineOpen = text[length - 1] != '\n';
        if (consoleEcho != nullptr) consoleEcho(text, length);
        return;
    }
    output.held.write(text, length);
}

}  // namespace sphere
