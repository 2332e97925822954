// Standard output of a Windows process as DOS gives it: straight through on a console, through
// a 512-byte buffer when redirected to a file or a pipe. Bytes are written as they are, never
// turned into text-mode line ends. A program with no standard output (a window program started
// from the desktop) writes nothing. Messages to standard error are UTF-8 text: wide characters
// to a console, which shows them whatever its code page, and UTF-8 bytes to a redirection.
#include <windows.h>

#include <string>

#include "platform/direct_or_held_output.h"
#include "platform/standard_output.h"
#include "platform/text_format.h"
#include "platform/windows/standard_error.h"
#include "platform/windows/wide_text.h"

namespace sphere::windows {

namespace {

// Failed writes are ignored: nothing reports them.
void writeBytes(HANDLE handle, const char* data, std::size_t length) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
    while (length > 0) {
        DWORD written = 0;
        const DWORD part = length < 0x10000 ? static_cast<DWORD>(length) : 0x10000;
        if (WriteFile(handle, data, part, &written, nullptr) == 0 || written == 0) return;
        data += written;
        length -= written;
    }
}

void writeAll(const char* data, std::size_t length) {
    writeBytes(GetStdHandle(STD_OUTPUT_HANDLE), data, length);
}

bool isConsole(DWORD standardHandle) {
    const HANDLE handle = GetStdHandle(standardHandle);
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode) != 0;
}

bool standardOutputIsConsole() { return isConsole(STD_OUTPUT_HANDLE); }

constinit DirectOrHeldOutput<writeAll, standardOutputIsConsole> output;

}  // namespace

}  // namespace sphere::windows

namespace sphere::standard_output {

void setConsoleEcho(ConsoleEcho echo) { windows::output.consoleEcho = echo; }

bool terminalLineOpen() { return windows::output.consoleLineOpen; }

void flush() { windows::output.held.flush(); }

}  // namespace sphere::standard_output

bool sphere::windows::standardErrorIsConsole() { return isConsole(STD_ERROR_HANDLE); }

void sphere::windows::writeStandardError(const std::string& text) {
    const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    if (!standardErrorIsConsole()) {
        writeBytes(handle, text.data(), text.size());
        return;
    }
    std::wstring wide = wideText(text);
    for (std::wstring_view left = wide; !left.empty();) {
        DWORD written = 0;
        const DWORD part = left.size() < 0x2000 ? static_cast<DWORD>(left.size()) : 0x2000;
        if (WriteConsoleW(handle, left.data(), part, &written, nullptr) == 0 || written == 0)
            return;
        left.remove_prefix(written);
    }
}

namespace sphere {

void writeStandardOutput(const char* text, std::size_t length) {
    windows::output.write(text, length);
}

}  // namespace sphere
