// The video BIOS of the headless backend: the emulated adapter, and a copy of the graphics
// screen kept when the program switches back to text mode, so it can be saved afterwards.
#include <algorithm>

#include "platform/adapter/adapter.h"
#include "platform/headless/headless.h"
#include "platform/video.h"

namespace sphere {

namespace {

vga::Adapter screenAtTextMode;
bool screenKept = false;

// What the picture files show: mode, size, colours and the mode's pixels, not the whole frame.
void keepScreen(const vga::Adapter& live) {
    screenAtTextMode.mode = live.mode;
    screenAtTextMode.width = live.width;
    screenAtTextMode.height = live.height;
    screenAtTextMode.dac = live.dac;
    std::copy_n(live.frame.begin(), std::int32_t{live.width} * live.height,
                screenAtTextMode.frame.begin());
}

}  // namespace

void setVideoMode(std::uint8_t mode) {
    vga::Adapter& live = vga::adapter();
    if (!vga::isGraphicsMode(mode) && vga::isGraphicsMode(live.mode)) {
        keepScreen(live);
        screenKept = true;
    }
    vga::loadMode(live, mode);
}

const vga::Adapter& headless::keptScreen() {
    return screenKept ? screenAtTextMode : vga::adapter();
}

}  // namespace sphere
