#include "platform/standard_output.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <unistd.h>

#include "platform/direct_or_held_output.h"
#include "platform/posix/standard_descriptors.h"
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

// What is held is written out when the process ends, also after the normal return of main.
bool beforeFirstWrite() {
    const bool toTerminal = isatty(STDOUT_FILENO) == 1;
    treatClosedPipesAsFailedWrites();
    if (!toTerminal) std::atexit(standard_output::flush);
    return toTerminal;
}

constinit DirectOrHeldOutput<writeAll, beforeFirstWrite> output;

}  // namespace

void treatClosedPipesAsFailedWrites() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace sphere::posix

namespace sphere::standard_output {

void setConsoleEcho(ConsoleEcho echo) { posix::output.consoleEcho = echo; }

bool terminalLineOpen() { return posix::output.consoleLineOpen; }

void flush() { posix::output.held.flush(); }

}  // namespace sphere::standard_output

namespace sphere {

void writeStandardOutput(const char* text, std::size_t length) {
    posix::output.write(text, length);
}

}  // namespace sphere
