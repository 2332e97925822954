// The video BIOS of the window backend: the services drive the emulated adapter, and the
// window shows it.
#include "platform/adapter/adapter.h"
#include "platform/font/graphics_text.h"
#include "platform/sdl/display.h"
#include "platform/standard_output.h"
#include "platform/video.h"

namespace sphere {

namespace {

// Text written to a terminal shows on the graphics screen too, as on a PC.
void showConsoleText(const char* text, std::size_t length) {
    font::writeOnScreen(vga::adapter(), text, length);
}

}  // namespace

// The program's first call: from here on the screen shows the console's text.
void setVideoMode(std::uint8_t mode) {
    standard_output::setConsoleEcho(showConsoleText);
    vga::Adapter& screen = vga::adapter();
    vga::loadMode(screen, mode);
    font::homeTextCursor();
    sdl::followModeSet(screen);
}

}  // namespace sphere
