#pragma once
// Output files written whole or not at all: opened before anything is drawn, so a file that
// cannot be written stops the run early; filled at the end through a temporary file beside
// the target, renamed into place.
#include <cstdint>
#include <span>
#include <string>

namespace sphere::render {

class OutputFile {
public:
    // Checks that path can be written and prepares the temporary file; returns an error
    // message, empty on success.
    std::string open(const std::string& path);

    // Writes data and puts it in place; returns an error message, empty on success. On
    // failure nothing is left behind.
    std::string commit(std::span<const std::uint8_t> data);

    // Removes the temporary file, if any.
    void discard();

    const std::string& path() const { return target; }

private:
    std::string target;
    std::string temporary;  // empty when the target is written in place (a device, a pipe)
    int descriptor = -1;
};

// Removes every temporary file still open when SIGINT, SIGTERM or SIGHUP ends the process.
void removeTemporariesOnSignals();

}  // namespace sphere::render
