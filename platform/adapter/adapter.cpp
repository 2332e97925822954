#include "platform/adapter/adapter.h"

#include <algorithm>

namespace sphere::vga {

namespace {

struct ModeSize {
    std::uint8_t mode;
    std::int16_t width, height;
    std::uint16_t pixelValues;
};

constexpr ModeSize graphicsModes[] = {
    {0x12, 640, 480, 16},
    {0x13, 320, 200, 256},
};

const ModeSize* findMode(std::uint8_t mode) {
    for (const ModeSize& size : graphicsModes) {
        if (size.mode == mode) return &size;
    }
    return nullptr;
}

// Mode 12h's attribute palette: pixel values 0–15 select these DAC registers.
constexpr std::uint8_t mode12AttributeMap[16] = {0,  1,  2,  3,  4,  5,  20, 7,
                                                 56, 57, 58, 59, 60, 61, 62, 63};

// The VGA's default colours for registers 0–63: the EGA's rgbRGB colour bits, each primary at
// level 42 (bits 2–0) plus 21 (bits 5–3); registers 64–255 start black.
Levels defaultLevels(std::uint16_t colourRegister) {
    if (colourRegister >= 64) return {0, 0, 0};
    const auto level = [colourRegister](int strongBit, int weakBit) {
        return static_cast<std::uint8_t>(((colourRegister >> strongBit) & 1) * 42 +
                                         ((colourRegister >> weakBit) & 1) * 21);
    };
    return {level(2, 5), level(1, 4), level(0, 3)};
}

}  // namespace

namespace {
constinit Adapter firstAdapter;  // no constructor to run: ready before any other code
}

constinit Adapter* detail::liveAdapter = &firstAdapter;

void replaceAdapter(Adapter& next) { detail::liveAdapter = &next; }

bool isGraphicsMode(std::uint8_t mode) { return findMode(mode) != nullptr; }

std::uint16_t pixelValueCount(std::uint8_t mode) {
    const ModeSize* size = findMode(mode);
    return size != nullptr ? size->pixelValues : 0;
}

void loadMode(Adapter& vga, std::uint8_t mode) {
    const ModeSize* size = findMode(mode);
    vga.mode = mode;
    vga.width = size != nullptr ? size->width : std::int16_t{0};
    vga.height = size != nullptr ? size->height : std::int16_t{0};
    // the rest of the frame is outside every picture of the mode, and clearing all of it would
    // cost a small picture's start in page faults
    std::fill_n(vga.frame.begin(), std::int32_t{vga.width} * vga.height, std::uint8_t{0});
    for (std::uint16_t k = 0; k < dacRegisterCount; ++k) vga.dac[k] = defaultLevels(k);
    vga.changedRows.markAll(vga.height);
    vga.coloursChanged = true;
}

void writeDac(Adapter& vga, std::uint16_t colourRegister, std::uint8_t red, std::uint8_t green,
              std::uint8_t blue) {
    if (colourRegister >= dacRegisterCount) return;
    vga.dac[colourRegister] = {static_cast<std::uint8_t>(red & 0x3F),
                               static_cast<std::uint8_t>(green & 0x3F),
                               static_cast<std::uint8_t>(blue & 0x3F)};
    vga.coloursChanged = true;
}

std::uint8_t dacRegisterOf(const Adapter& vga, std::uint8_t pixelValue) {
    return vga.mode == 0x12 ? mode12AttributeMap[pixelValue & 0x0F] : pixelValue;
}

Rgb seenColour(const Adapter& vga, std::uint8_t pixelValue) {
    const Levels levels = vga.dac[dacRegisterOf(vga, pixelValue)];
    return {widenLevel(levels.red), widenLevel(levels.green), widenLevel(levels.blue)};
}

}  // namespace sphere::vga
