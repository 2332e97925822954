#include "platform/sdl/x11_connection.h"

#include <cstdio>

#include <dlfcn.h>

#include <SDL2/SDL_syswm.h>

#include "platform/sdl/sdl_library.h"

namespace sphere::sdl::x11 {

namespace {

constexpr const char* libraryName = "libX11.so.6";  // the one SDL's X11 driver loads
constexpr const char* sdlLibraryName = "libSDL2-2.0.so.0";

// SDL_syswm.h brings Xlib's headers, which stay here: this one SDL function is found here.
decltype(&::SDL_GetWindowWMInfo) getWindowWMInfo = nullptr;

struct Xlib {
    decltype(&::XSetIOErrorHandler) SetIOErrorHandler = nullptr;
    decltype(&::XSetErrorHandler) SetErrorHandler = nullptr;
    decltype(&::XGetErrorText) GetErrorText = nullptr;
};

Xlib xlib;
Handlers installed;
char reasonText[160];

int onConnectionLost(Display* display) {
    std::snprintf(reasonText, sizeof reasonText, "the connection to %s broke",
                  DisplayString(display));
    installed.connectionLost(reasonText);
    return 0;  // not reached: the handler ends the process
}

int onError(Display* display, XErrorEvent* error) {
    char name[96] = "";
    xlib.GetErrorText(display, error->error_code, name, sizeof name);
    std::snprintf(reasonText, sizeof reasonText, "the X server refused a request: %s", name);
    installed.windowError(reasonText);
    return 0;
}

bool x11Info(SDL_Window* window, SDL_SysWMinfo& info) {
    SDL_VERSION(&info.version);
    return window != nullptr && getWindowWMInfo(window, &info) == SDL_TRUE &&
           info.subsystem == SDL_SYSWM_X11;
}

template <typename Function>
bool find(void* library, Function& function, const char* name) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

}  // namespace

bool handleErrors(const Handlers& handlers) {
    // never closed: SDL's driver uses the same library until the process ends
    void* const library = dlopen(libraryName, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr || !find(library, xlib.SetIOErrorHandler, "XSetIOErrorHandler") ||
        !find(library, xlib.SetErrorHandler, "XSetErrorHandler") ||
        !find(library, xlib.GetErrorText, "XGetErrorText")) {
        return false;
    }
    installed = handlers;
    xlib.SetIOErrorHandler(onConnectionLost);
    xlib.SetErrorHandler(onError);
    return true;
}

bool watchWindow() {
    void* const sdlLibrary = dlopen(sdlLibraryName, RTLD_NOW | RTLD_NOLOAD);
    if (xlib.SetErrorHandler == nullptr || sdlLibrary == nullptr ||
        !find(sdlLibrary, getWindowWMInfo, "SDL_GetWindowWMInfo")) {
        return false;
    }
    // SDL starts with a handler of its own, which hands errors on to the one it replaced
    xlib.SetErrorHandler(onError);
    libsdl.EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    return true;
}

bool isDestruction(const SDL_Event& event, SDL_Window* window) {
    if (event.type != SDL_SYSWMEVENT || event.syswm.msg->subsystem != SDL_SYSWM_X11) return false;
    const XEvent& xEvent = event.syswm.msg->msg.x11.event;
    SDL_SysWMinfo info;
    return xEvent.type == DestroyNotify && getWindowWMInfo != nullptr && x11Info(window, info) &&
           xEvent.xdestroywindow.window == info.info.x11.window;
}

}  // namespace sphere::sdl::x11
