/*
 * Runs a program in a child process, collects what it prints through two pipes and turns its end
 * into a ProcessResult. One deadline covers both phases: readBoth drains the pipes, then waitUntil
 * collects the child, and if either runs out of time the child is killed, reaped and reported by
 * an exception. The rest gives tests a file as a string and a directory that lasts as long as its
 * object.
 */
#include "process.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sphere::testing {

namespace {

using Clock = std::chrono::steady_clock;

// How long a program may take before the test gives up on it: a hung program is a failure of
// its own, not a wait for CTest's limit. A program under a user-mode emulator runs many times
// slower.
std::chrono::seconds timeLimitFor(const std::vector<std::string>& command) {
    // Only the file name counts: /usr/bin/qemu-arm gets 900 seconds, /opt/qemu-tools/render gets
    // 120. The command must have at least one word.
    const std::string program = std::filesystem::path(command.front()).filename().string();
    return std::chrono::seconds(program.rfind("qemu-", 0) == 0 ? 900 : 120);
}

int millisecondsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                            Clock::now());
    // Not below 0, because poll takes a negative timeout as no limit at all.
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

// Both pipes until they close; false if the deadline came first.
bool readBoth(int outFd, int errFd, std::string& out, std::string& err,
              Clock::time_point deadline) {
    // poll skips an entry with a negative descriptor, so -1 marks a stream that has ended or is
    // not read.
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    int open = (outFd >= 0) + (errFd >= 0);
    if (outFd < 0) fds[0].fd = -1;
    while (open > 0) {
        const int ready = ::poll(fds, 2, millisecondsUntil(deadline));
        if (ready == 0) break;
        if (ready < 0 && errno != EINTR) break;
        for (int i = 0; i < 2 && ready > 0; ++i) {
            // A closed write end can show as POLLHUP without POLLIN, so any event leads to a read,
            // which then returns 0 and ends the stream.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            } else {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            }
        }
    }
    for (const pollfd& fd : fds) {
        if (fd.fd >= 0) ::close(fd.fd);
    }
    return open == 0;
}

// The child's status once it has ended; false if the deadline came first.
bool waitUntil(pid_t child, Clock::time_point deadline, int& status) {
    for (;;) {
        // WNOHANG gives 0 while the child still runs, which leaves room to check the deadline
        // between looks.
        const pid_t ended = ::waitpid(child, &status, WNOHANG);
        if (ended == child || (ended < 0 && errno != EINTR)) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace

ProcessResult runProcess(const std::vector<std::string>& command, StandardOutputTo output,
                         std::optional<std::chrono::seconds> limit) {
    int outPipe[2], errPipe[2];
    if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0) throw std::runtime_error("pipe");
    // With the read end gone before the fork, the child's writes meet a pipe without readers:
    // SIGPIPE, or EPIPE where that signal is ignored.
    if (output == StandardOutputTo::ClosedPipe) {
        ::close(outPipe[0]);
        outPipe[0] = -1;
    }
    if (!limit) limit = timeLimitFor(command);
    const Clock::time_point deadline = Clock::now() + *limit;
    // After the fork the parent must close its copies of the write ends, or readBoth would never
    // see the streams end.
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(outPipe[1], STDOUT_FILENO);
        ::dup2(errPipe[1], STDERR_FILENO);
        ::close(outPipe[1]);
        ::close(errPipe[0]);
        ::close(errPipe[1]);
        std::vector<char*> argv;
        for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    ProcessResult result;
    int status = 0;
    // Reading comes before waiting, since a child that has filled a pipe blocks until it is read
    // and would not end.
    if (!readBoth(outPipe[0], errPipe[0], result.standardOutput, result.standardError, deadline) ||
        !waitUntil(child, deadline, status)) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        std::string line;
        for (const std::string& word : command) line += (line.empty() ? "" : " ") + word;
        throw std::runtime_error(line + ": still running after " + std::to_string(limit->count()) +
                                 " s, killed; its standard error so far: " + result.standardError);
    }
    // A program that could not be started shows as exit status 127, from the child's _exit.
    if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

// A file that cannot be opened gives an empty string, not an error.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

TemporaryDirectory::TemporaryDirectory() {
    // mkdtemp writes the final name over the six X's, so the string must be modifiable.
    std::string pattern = (std::filesystem::temp_directory_path() / "sphere-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    directory = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
}

// Names only, without subdirectories' contents and in no particular order; sort before comparing.
std::vector<std::string> TemporaryDirectory::entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

}  // namespace sphere::testing
