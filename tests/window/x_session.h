#pragma once
// A private X server for one test, the programs run on it, and what it shows of a window.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "support/process.h"

namespace sphere::testing {

using Seconds = std::chrono::seconds;

// Xvfb on a display number of its own choosing, with one screen of the given size and colour
// depth; gone with the object.
class VirtualDisplay {
public:
    VirtualDisplay(int width, int height, int depth = 24);
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    const std::string& name() const { return display; }  // ":N"

    // Starts openbox on this display and waits until it manages windows: a program's window
    // then lies in a frame of the window manager's, as on a desktop. Gone with the object.
    void startWindowManager();

    // Runs an X client tool (found on PATH) on this display, stopped after the timeout.
    ProcessResult run(const std::vector<std::string>& command, Seconds timeout) const;

    struct Image {
        int width = 0, height = 0;
        std::vector<std::uint8_t> rgb;  // row-major, 3 bytes a pixel
    };
    // The window's content as the X server holds it; empty when the window is not there.
    Image capture(unsigned long window) const;

    // What the window manager does for the close button: WM_DELETE_WINDOW.
    void askToClose(unsigned long window) const;

    // Destroys the window as another X client can.
    void destroy(unsigned long window) const;

    // The server stops answering (SIGSTOP), until it is continued (here or at the end).
    void stopServer() const;
    void continueServer() const;

    // The server ends at once (SIGKILL); nothing may be asked of the object afterwards. Its
    // display's name stays held until the object goes: a server started for another test
    // would take the freed number, and a program yet to connect would show its window there.
    // False if one took it first.
    bool killServer();

private:
    pid_t server = -1;
    pid_t windowManager = -1;
    std::string display;
    void* connection = nullptr;  // the test's own Xlib connection
    int heldName = -1;           // a socket that holds the killed server's name
};

// How a program is started besides its environment and files.
struct Launch {
    bool stopSignalsBlocked = false;  // SIGINT and SIGTERM blocked, as a launcher may leave them
    bool noFileSize = false;          // a file size limit of 0 (ulimit -f 0)
    bool interruptIgnored = false;    // SIGINT ignored, as nohup or a script's background job
};

// A program running in the background with its standard output and error in files (an empty
// outputPath: standard output closed). environment: "NAME=VALUE" sets a variable, a bare
// "NAME" removes it.
class RunningProgram {
public:
    RunningProgram(const std::string& path, const std::vector<std::string>& environment,
                   const std::string& outputPath, const std::string& errorPath,
                   const Launch& launch = {});
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    // The exit status; nothing if the program is still running at the timeout (it is then
    // killed, unless killAtTimeout is false), a signal ended it, or it was reaped before.
    std::optional<int> waitForExit(Seconds timeout, bool killAtTimeout = true);

    void signal(int number) const;

    pid_t id() const { return child; }

private:
    pid_t child = -1;
};

}  // namespace sphere::testing
