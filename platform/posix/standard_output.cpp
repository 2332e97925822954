#include "platform/posix/standard_output.h"

#include <cerrno>
#include <csignal>

#include <unistd.h>

#include "platform/held_output.h"
#include "platform/text_format.h"

namespace sphere::posix {

namespace {

// Failed writes are ignored: nothing reports them.
void writeAll(const char* data, std::size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, data, length);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        data += written;
        length -= static_cast<std::size_t>(written);
    }
}

struct StandardOutput {
    bool decided = false;
    bool toTerminal = false;
    bool terminalLineOpen = false;  // text went to the terminal and no line end followed
    HeldOutput<writeAll> held;
};

constinit StandardOutput output;
ConsoleEcho consoleEcho = nullptr;

void decideOnce() {
    if (output.decided) return;
    output.decided = true;
    output.toTerminal = isatty(STDOUT_FILENO) == 1;
    treatClosedPipesAsFailedWrites();
}

}  // namespace

void setConsoleEcho(ConsoleEcho echo) { consoleEcho = echo; }

void treatClosedPipesAsFailedWrites() { std::signal(SIGPIPE, SIG_IGN); }

bool terminalLineOpen() { return output.terminalLineOpen; }

void flushStandardOutput() { output.held.flush(); }

}  // namespace sphere::posix

namespace sphere {

void writeStandardOutput(const char* text, std::size_t length) {
    using namespace posix;
    decideOnce();
    if (output.toTerminal) {
        writeAll(text, length);
        if (length > 0) output.terminalLineOpen = text[length - 1] != '\n';
        if (consoleEcho != nullptr) consoleEcho(text, length);
        return;
    }
    output.held.write(text, length);
}

}  // namespace sphere
