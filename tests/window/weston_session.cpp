/*
 * Runs a Weston compositor as a child process for as long as a WestonDisplay lives, either inside
 * an X server of its own or headless. The constructor forks, starts weston and returns only once
 * clients can connect; the destructor ends the child and waits for it. The runtime directory holds
 * both the socket and the log, and environment() gives a client the settings that lead it to that
 * socket.
 */
#include "weston_session.h"

#include <chrono>
#include <csignal>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sphere::testing {

namespace {

// The compositor's argument, the wait for the socket and the client's environment all use this
// name and must agree.
constexpr const char* socketName = "wayland-sphere-test";
// Counts separately for the socket and for the output window, so a start can take up to about
// twice this long.
const Seconds startTimeout{20};

}  // namespace

// A constructor that throws gets no destructor call, so the failure branches after the fork have
// to reap the child themselves.
WestonDisplay::WestonDisplay(Backend backend, int width, int height) {
    if (backend == Backend::X11) xServer.emplace(width + 64, height + 64);
    const std::string log = runtime.path("weston.log");
    std::vector<std::string> arguments = {
        "weston",
        backend == Backend::X11 ? "--backend=x11-backend.so" : "--backend=headless-backend.so",
        "--use-pixman",
        "--no-config",
        "--idle-time=0",
        std::string("--socket=") + socketName,
        "--width=" + std::to_string(width),
        "--height=" + std::to_string(height)};
    compositor = ::fork();
    if (compositor < 0) throw std::runtime_error("fork");
    if (compositor == 0) {
        // Only the child runs this block. Its output goes to the log that the error messages
        // quote, and _exit ends it without the parent's exit handlers if weston cannot be run.
        const int quiet = ::open("/dev/null", O_RDONLY);
        const int logged = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(quiet, STDIN_FILENO);
        ::dup2(logged, STDOUT_FILENO);
        ::dup2(logged, STDERR_FILENO);
        ::setenv("XDG_RUNTIME_DIR", runtime.path("").c_str(), 1);
        if (xServer) {
            ::setenv("DISPLAY", xServer->name().c_str(), 1);
        } else {
            ::unsetenv("DISPLAY");
        }
        ::unsetenv("WAYLAND_DISPLAY");
        // execvp needs a null-terminated array; the pointers lead into arguments, which must not
        // change before the call.
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        ::execvp("weston", argv.data());
        ::_exit(127);
    }
    // ready once its socket is there and, with the X11 backend, its output's window is shown
    const auto deadline = std::chrono::steady_clock::now() + startTimeout;
    struct stat found {};
    while (::stat(runtime.path(socketName).c_str(), &found) != 0) {
        int status = 0;
        // WNOHANG returns 0 while weston still runs. Its own pid means it has ended, so the wait
        // stops at once instead of using up the timeout.
        if (::waitpid(compositor, &status, WNOHANG) == compositor) {
            compositor = -1;
            throw std::runtime_error("weston ended as it started (is it installed?): " +
                                     this->log());
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(compositor, SIGKILL);
            ::waitpid(compositor, nullptr, 0);
            throw std::runtime_error("weston did not start: " + this->log());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (xServer) {
        const ProcessResult search = xServer->run(
            {"xdotool", "search", "--sync", "--onlyvisible", "--class", "^Weston Compositor$"},
            startTimeout);
        if (search.exitStatus != 0) {
            ::kill(compositor, SIGTERM);
            ::waitpid(compositor, nullptr, 0);
            throw std::runtime_error("weston shows no output window: " + this->log());
        }
        // stoul stops at the line's end, so the first window found is taken.
        output = std::stoul(search.standardOutput);
    }
}

WestonDisplay::~WestonDisplay() {
    // The check matters because kill with -1 would signal every process it may reach.
    if (compositor > 0) {
        ::kill(compositor, SIGTERM);
        ::waitpid(compositor, nullptr, 0);
    }
}

std::vector<std::string> WestonDisplay::environment() const {
    // Under Wayland the window's decorations come from a plugin that libdecor loads, drawn with
    // Pango and fontconfig, which keep what they allocate until the process ends, some of it in
    // the plugin unloaded as SDL ends: LeakSanitizer can place none of it in the program.
    return {"DISPLAY", std::string("WAYLAND_DISPLAY=") + socketName,
            "XDG_RUNTIME_DIR=" + runtime.path(""), "LSAN_OPTIONS=detect_leaks=0"};
}

std::string WestonDisplay::log() const { return readFile(runtime.path("weston.log")); }

}  // namespace sphere::testing
