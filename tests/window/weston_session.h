#pragma once
// Weston, the Wayland reference compositor, for one test. Through its X11 backend it shows its
// output in a window on a private Xvfb, and that window carries its seat: keys and clicks sent
// to it with xdotool reach the Wayland client that has the focus, and the X server holds what
// the compositor shows. Its headless backend has no seat at all.
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "support/process.h"
#include "x_session.h"

namespace sphere::testing {

class WestonDisplay {
public:
    enum class Backend { X11, Headless };

    // An output of width × height, with weston's desktop shell and no configuration file.
    WestonDisplay(Backend backend, int width, int height);
    ~WestonDisplay();
    WestonDisplay(const WestonDisplay&) = delete;
    WestonDisplay& operator=(const WestonDisplay&) = delete;

    // The variables a program needs to use this compositor, and no X display (nor a leak check:
    // the decorations' libraries keep what they allocate).
    std::vector<std::string> environment() const;

    // The X11 backend's X server and the window that shows the compositor's output.
    const VirtualDisplay& x() const { return *xServer; }
    unsigned long outputWindow() const { return output; }

    // What weston said, for a failure's message.
    std::string log() const;

private:
    TemporaryDirectory runtime;  // XDG_RUNTIME_DIR, made private to its owner
    std::optional<VirtualDisplay> xServer;
    unsigned long output = 0;
    pid_t compositor = -1;
};

}  // namespace sphere::testing
