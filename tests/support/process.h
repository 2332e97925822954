#pragma once
// Runs a program as a user would, with what it prints and its exit status.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace sphere::testing {

struct ProcessResult {
    int exitStatus = -1;  // -1 when it did not exit normally
    int signal = 0;       // the signal that ended it, if any
    std::string standardOutput;
    std::string standardError;
};

enum class StandardOutputTo { Pipe, ClosedPipe };

// Throws, with the command and what it wrote to standard error, where the program has not ended
// within the time limit (by default two minutes, fifteen under a user-mode emulator): it is
// killed.
ProcessResult runProcess(const std::vector<std::string>& command,
                         StandardOutputTo output = StandardOutputTo::Pipe,
                         std::optional<std::chrono::seconds> limit = std::nullopt);

std::string readFile(const std::string& path);

// A fresh empty directory, removed with its contents when the object goes.
class TemporaryDirectory {
public:
    TemporaryDirectory();
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    std::string path(const std::string& name) const { return directory + "/" + name; }
    std::vector<std::string> entries() const;

private:
    std::string directory;
};

}  // namespace sphere::testing
