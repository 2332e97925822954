/*
 * Starts a private Xvfb, talks to it over an Xlib connection, and launches programs as child
 * processes that a test can signal and wait for. The display's constructor forks the server,
 * learns its number through a pipe and connects; capturing, closing and destroying windows then go
 * through that one connection. Process ids double as state: a child reaped before its owner's
 * destructor has its id set to -1, and the destructors skip such ids. Requests that need a reply
 * wait for the server, so a stopped server must be continued before the connection is used again.
 */
#include "x_session.h"

#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/render_command.h"

namespace sphere::testing {

namespace {

constexpr int serverStartTimeout = 20'000;  // ms for Xvfb to report its display

Display* xDisplay(void* connection) { return static_cast<Display*>(connection); }

// The pixel's component under mask, as the nearest 8-bit level: 8-bit components as they
// are, wider ones (a 30-bit screen's 10 bits) back to the level they were widened from.
std::uint8_t component(unsigned long pixel, unsigned long mask) {
    // A visual without colour masks gives 0 here; the loop below would find no set bit to stop at.
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1) == 0) ++shift;
    const unsigned long maximum = mask >> shift;
    // Adding half the maximum rounds to the nearest level. With a 10-bit mask the maximum is 1023,
    // so 514 gives (131070 + 511) / 1023 = 128; with an 8-bit mask the value comes back unchanged.
    return static_cast<std::uint8_t>((((pixel & mask) >> shift) * 255 + maximum / 2) / maximum);
}

// Polls every 20 ms, and at least once even with a zero timeout. status holds the child's end only
// when this returns true; on false the child has not been reaped and the caller still has to deal
// with it.
bool reap(pid_t child, Seconds timeout, int& status) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// A socket bound to the name that X servers on Linux listen on for display ":N", and that
// clients try first: the abstract "/tmp/.X11-unix/XN". Bound but not listening, it refuses a
// client as a missing server does, while a starting server finds the number in use and takes
// another. -1 if the name is taken.
int holdDisplayName(const std::string& display) {
    const std::string name = "/tmp/.X11-unix/X" + display.substr(1);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());  // after the abstract's 0
    // An abstract name is exactly as long as the length says, so counting the rest of sun_path
    // would bind a different name. For ":7" the name has 17 bytes and the length is 2 + 1 + 17 =
    // 20.
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    const int holder = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (holder >= 0 && ::bind(holder, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        ::close(holder);
        return -1;
    }
    // Also reached with -1 when the socket itself could not be made.
    return holder;
}

}  // namespace

VirtualDisplay::VirtualDisplay(int width, int height, int depth) {
    int ready[2];
    if (::pipe(ready) != 0) throw std::runtime_error("pipe");
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x" +
                               std::to_string(depth);
    // The pipe is made without close-on-exec, so this descriptor keeps its number in Xvfb, which
    // writes the display number to it.
    const std::string readyFd = std::to_string(ready[1]);
    server = ::fork();
    if (server == 0) {
        ::close(ready[0]);
        const int quiet = ::open("/dev/null", O_RDWR);
        ::dup2(quiet, STDIN_FILENO);
        ::dup2(quiet, STDOUT_FILENO);
        ::dup2(quiet, STDERR_FILENO);
        ::execlp("Xvfb", "Xvfb", "-displayfd", readyFd.c_str(), "-screen", "0", screen.c_str(),
                 "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(ready[1]);
    // The parent's write end is closed by now, so if Xvfb exits early, or was never found, read
    // returns 0 at once instead of leaving poll to run out its timeout.
    std::string number;
    pollfd waiting{ready[0], POLLIN, 0};
    // The number may arrive in pieces; only the newline marks it complete. The timeout applies to
    // each wait, not to the whole loop.
    while (number.find('\n') == std::string::npos && ::poll(&waiting, 1, serverStartTimeout) > 0) {
        char buffer[16];
        const ssize_t got = ::read(ready[0], buffer, sizeof buffer);
        if (got <= 0) break;
        number.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(ready[0]);
    if (number.find('\n') == std::string::npos) {
        throw std::runtime_error("Xvfb did not start (is it installed?)");
    }
    // "99\n" becomes "99", and the display name ":99".
    number.resize(number.find('\n'));
    display = std::string(":").append(number);
    connection = XOpenDisplay(display.c_str());
    if (connection == nullptr) throw std::runtime_error("cannot connect to Xvfb " + display);
}

VirtualDisplay::~VirtualDisplay() {
    // Comes first: a stopped server would neither answer XCloseDisplay nor act on SIGTERM.
    continueServer();
    if (windowManager > 0) {
        ::kill(windowManager, SIGKILL);
        ::waitpid(windowManager, nullptr, 0);
    }
    if (connection != nullptr) XCloseDisplay(xDisplay(connection));
    if (server > 0) {
        ::kill(server, SIGTERM);
        int status = 0;
        // SIGTERM lets Xvfb remove its lock file and socket; SIGKILL follows only if it is still
        // there after ten seconds.
        if (!reap(server, Seconds(10), status)) {
            ::kill(server, SIGKILL);
            ::waitpid(server, &status, 0);
        }
    }
    if (heldName >= 0) ::close(heldName);
}

void VirtualDisplay::startWindowManager() {
    windowManager = ::fork();
    if (windowManager < 0) throw std::runtime_error("fork");
    if (windowManager == 0) {
        const int quiet = ::open("/dev/null", O_RDWR);
        ::dup2(quiet, STDIN_FILENO);
        ::dup2(quiet, STDOUT_FILENO);
        ::dup2(quiet, STDERR_FILENO);
        ::setenv("DISPLAY", display.c_str(), 1);
        ::execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // A window manager names itself on the root window once it has taken the screen over.
    Display* x = xDisplay(connection);
    // False creates the atom if nobody has yet, so the test need not wait for openbox to do it.
    const Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
    const auto deadline = std::chrono::steady_clock::now() + Seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, left = 0;
        unsigned char* value = nullptr;
        // A missing property is still Success, with no items, so the count has to be checked as
        // well.
        const bool named = XGetWindowProperty(x, DefaultRootWindow(x), check, 0, 1, False,
                                              XA_WINDOW, &type, &format, &items, &left,
                                              &value) == Success &&
                           items == 1;
        if (value != nullptr) XFree(value);
        if (named) return;
        int status = 0;
        // An openbox that has exited, with 127 if it was not found, ends the wait early. It is
        // reaped here, so the id is cleared to keep the destructor from signalling a number that
        // may be reused.
        if (::waitpid(windowManager, &status, WNOHANG) == windowManager) {
            windowManager = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    throw std::runtime_error("openbox did not start on " + display + " (is it installed?)");
}

// With 5 seconds on ":99" the line is timeout -k 2 5 env DISPLAY=:99 and the command: SIGTERM
// after 5 seconds, SIGKILL 2 seconds later. DISPLAY is set for the command alone, not for the
// test's process.
ProcessResult VirtualDisplay::run(const std::vector<std::string>& command, Seconds timeout) const {
    std::vector<std::string> line = {
        "/usr/bin/timeout",  "-k", "2", std::to_string(timeout.count()), "/usr/bin/env",
        "DISPLAY=" + display};
    line.insert(line.end(), command.begin(), command.end());
    return runProcess(line);
}

VirtualDisplay::Image VirtualDisplay::capture(unsigned long window) const {
    Display* x = xDisplay(connection);
    Image image;
    // a window that is gone or not yet shown is an X error, not the end of the test
    XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    XWindowAttributes attributes{};
    XImage* content = nullptr;
    // XGetImage on a window that is not viewable is a BadMatch error. A window lying partly off
    // the screen fails the same way, and its null image also ends in an empty result.
    if (XGetWindowAttributes(x, window, &attributes) != 0 && attributes.map_state == IsViewable) {
        content = XGetImage(x, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    }
    // Errors still on their way must arrive while the quiet handler is in place; Xlib's default
    // one exits the process. The handler is process-wide, so the previous one is put back.
    XSync(x, False);
    XSetErrorHandler(previous);
    if (content == nullptr) return image;
    image.width = attributes.width;
    image.height = attributes.height;
    image.rgb.reserve(static_cast<std::size_t>(image.width) * image.height * 3);
    for (int y = 0; y < image.height; ++y) {
        // This x is the column and hides the Display pointer.
        for (int x = 0; x < image.width; ++x) {
            const unsigned long pixel = XGetPixel(content, x, y);
            // The masks come from the image itself, so the bytes are R, G, B whatever the screen's
            // pixel layout.
            image.rgb.push_back(component(pixel, content->red_mask));
            image.rgb.push_back(component(pixel, content->green_mask));
            image.rgb.push_back(component(pixel, content->blue_mask));
        }
    }
    XDestroyImage(content);
    return image;
}

// The window must still exist: unlike in capture, an X error here goes to the handler in force,
// which by default ends the process.
void VirtualDisplay::askToClose(unsigned long window) const {
    Display* x = xDisplay(connection);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window. The XSync after it sends the request out of Xlib's buffer.
    XSendEvent(x, window, False, NoEventMask, &event);
    XSync(x, False);
}

void VirtualDisplay::destroy(unsigned long window) const {
    Display* x = xDisplay(connection);
    XDestroyWindow(x, window);
    XSync(x, False);
}

void VirtualDisplay::stopServer() const { ::kill(server, SIGSTOP); }

void VirtualDisplay::continueServer() const {
    // After killServer the id is -1, which kill would take as every process it may signal; the
    // destructor calls this in that state too.
    if (server > 0) ::kill(server, SIGCONT);
}

bool VirtualDisplay::killServer() {
    // closed first: on a broken connection Xlib would end this process
    if (connection != nullptr) XCloseDisplay(xDisplay(connection));
    connection = nullptr;
    ::kill(server, SIGKILL);
    ::waitpid(server, nullptr, 0);
    server = -1;
    // Only after the server is reaped is its socket surely closed and the name free to bind.
    heldName = holdDisplayName(display);
    return heldName >= 0;
}

RunningProgram::RunningProgram(const std::string& path, const std::vector<std::string>& environment,
                               const std::string& outputPath, const std::string& errorPath,
                               const Launch& launch) {
    // blocked before the fork, so that a signal sent at once finds them blocked in the child
    sigset_t stops, previous;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    if (launch.stopSignalsBlocked) ::pthread_sigmask(SIG_BLOCK, &stops, &previous);
    child = ::fork();
    // The parent gets its own mask back, also when fork failed; the child keeps the blocked one,
    // which execv preserves.
    if (child != 0 && launch.stopSignalsBlocked) ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (child == 0) {
        // An ignored signal stays ignored across execv, whereas a handler would be reset.
        if (launch.interruptIgnored) ::signal(SIGINT, SIG_IGN);
        if (launch.noFileSize) {
            // Creating or truncating the output files below still works under this limit; writing
            // to them does not.
            const rlimit none{0, 0};
            ::setrlimit(RLIMIT_FSIZE, &none);
        }
        for (const std::string& setting : environment) {
            // Split at the first '=': "A=b=c" sets A to "b=c", and "A=" sets it to an empty value.
            const std::size_t equals = setting.find('=');
            if (equals == std::string::npos) {
                ::unsetenv(setting.c_str());
            } else {
                ::setenv(setting.substr(0, equals).c_str(), setting.c_str() + equals + 1, 1);
            }
        }
        const int input = ::open("/dev/null", O_RDONLY);
        const int error = ::open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(input, STDIN_FILENO);
        ::dup2(error, STDERR_FILENO);
        if (outputPath.empty()) {
            ::close(STDOUT_FILENO);
        } else {
            const int output = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(output, STDOUT_FILENO);
        }
        // in a cross build under the emulator, as sphere-render is started
        std::vector<std::string> command = emulatorCommand();
        command.push_back(path);
        std::vector<char*> arguments;
        // The pointers lead into command's strings, so nothing may be added to command after this.
        for (std::string& word : command) arguments.push_back(word.data());
        arguments.push_back(nullptr);
        ::execv(arguments[0], arguments.data());
        ::_exit(127);
    }
}

RunningProgram::~RunningProgram() {
    if (child > 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
}

void RunningProgram::signal(int number) const {
    if (child > 0) ::kill(child, number);
}

std::optional<int> RunningProgram::waitForExit(Seconds timeout, bool killAtTimeout) {
    // Once it has been reaped there is no process to wait for: a pid of -1 would wait for any
    // child, and be a signal to every process there is.
    if (child <= 0) return std::nullopt;
    int status = 0;
    if (!reap(child, timeout, status)) {
        // The child stays owned, so a later call can wait again, and otherwise the destructor
        // kills it.
        if (!killAtTimeout) return std::nullopt;
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        child = -1;
        return std::nullopt;
    }
    child = -1;
    // 127 can also mean that the program could not be executed at all.
    if (!WIFEXITED(status)) return std::nullopt;
    return WEXITSTATUS(status);
}

}  // namespace sphere::testing
