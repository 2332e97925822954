#include "output_files.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sphere::render {

namespace {

// Paths the signal handler may unlink: fixed storage, since it must not allocate.
constexpr std::size_t maxTemporaries = 4;
constexpr std::size_t maxPathLength = 4096;
std::array<std::array<char, maxPathLength>, maxTemporaries> pendingTemporaries{};
volatile std::sig_atomic_t pendingCount = 0;

void rememberTemporary(const std::string& path) {
    for (auto& slot : pendingTemporaries) {
        if (slot[0] == '\0' && path.size() < maxPathLength) {
            std::memcpy(slot.data(), path.c_str(), path.size() + 1);
            pendingCount = pendingCount + 1;
            return;
        }
    }
}

void forgetTemporary(const std::string& path) {
    for (auto& slot : pendingTemporaries) {
        if (path == slot.data()) {
            slot[0] = '\0';
            pendingCount = pendingCount - 1;
        }
    }
}

extern "C" void removeTemporariesAndDie(int signalNumber) {
    for (auto& slot : pendingTemporaries) {
        if (slot[0] != '\0') ::unlink(slot.data());
    }
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

std::string describe(const std::string& path, const char* what) {
    return "cannot " + std::string(what) + " '" + path + "': " + std::strerror(errno);
}

}  // namespace

void removeTemporariesOnSignals() {
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        std::signal(signalNumber, removeTemporariesAndDie);
    }
}

std::string OutputFile::open(const std::string& path) {
    target = path;
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        if (S_ISDIR(status.st_mode)) return "cannot write '" + path + "': it is a directory";
        // a device or a pipe is written in place: it cannot be replaced by renaming
        descriptor = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        return descriptor < 0 ? describe(path, "write") : std::string{};
    }
    std::string pattern = path + ".partXXXXXX";
    descriptor = ::mkstemp(pattern.data());
    if (descriptor < 0) return describe(path, "write");
    temporary = pattern;
    rememberTemporary(temporary);
    return {};
}

std::string OutputFile::commit(std::span<const std::uint8_t> data) {
    const std::uint8_t* next = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        const ssize_t written = ::write(descriptor, next, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            const std::string error = describe(target, "write");
            discard();
            return error;
        }
        next += written;
        left -= static_cast<std::size_t>(written);
    }
    if (temporary.empty()) {
        ::close(descriptor);
        descriptor = -1;
        return {};
    }
    // the temporary is private to us (mode 0600); give the file the usual permissions
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(descriptor, 0666 & ~mask) != 0 || ::fsync(descriptor) != 0 ||
        ::close(descriptor) != 0) {
        descriptor = -1;
        const std::string error = describe(target, "write");
        discard();
        return error;
    }
    descriptor = -1;
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const std::string error = describe(target, "write");
        discard();
        return error;
    }
    forgetTemporary(temporary);
    temporary.clear();
    return {};
}

void OutputFile::discard() {
    if (descriptor >= 0) ::close(descriptor);
    descriptor = -1;
    if (!temporary.empty()) {
        ::unlink(temporary.c_str());
        forgetTemporary(temporary);
        temporary.clear();
    }
}

}  // namespace sphere::render
