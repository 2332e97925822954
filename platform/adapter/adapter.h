#pragma once
// The emulated VGA that stands in for the PC's display: mode, frame buffer of pixel values,
// 256 DAC registers and the mode 12h attribute map. The BIOS services of every Linux backend
// drive it; windows and picture files only show it.
#include <array>
#include <cstdint>

#include "platform/adapter/changed_rows.h"
#include "platform/video.h"

namespace sphere::vga {

inline constexpr std::int16_t maxWidth = 640;
inline constexpr std::int16_t maxHeight = 480;
inline constexpr std::uint16_t dacRegisterCount = 256;

struct Levels {  // one DAC register: 6-bit levels 0–63
    std::uint8_t red, green, blue;
};

struct Rgb {  // a colour as a display with 8 bits a component shows it
    std::uint8_t red, green, blue;
};

// A video mode's number, kept exclusive-or 03h so that zero bytes hold text mode 03h; it is
// read and set as the number itself.
class ModeNumber {
public:
    constexpr ModeNumber& operator=(std::uint8_t mode) {
        stored = static_cast<std::uint8_t>(mode ^ textMode);
        return *this;
    }
    constexpr operator std::uint8_t() const { return static_cast<std::uint8_t>(stored ^ textMode); }

private:
    std::uint8_t stored = 0;
};

// Every member of a fresh adapter is zero bytes (the mode 03h too, by its encoding): a static
// adapter then lies in .bss, zero-filled on demand, rather than in .data, which would hold its
// frame in the program file and copy each page of it the mode set first writes.
struct Adapter {
    ModeNumber mode;         // text mode 03h
    std::int16_t width = 0;  // 0 × 0 in text mode: no graphics frame
    std::int16_t height = 0;
    std::array<std::uint8_t, maxWidth * maxHeight> frame{};  // pixel values, row-major
    std::array<Levels, dacRegisterCount> dac{};
    // What changed since a display last showed the adapter (reset by that display).
    ChangedRows changedRows;
    bool coloursChanged = false;
};

namespace detail {
extern Adapter* liveAdapter;
}

// The adapter of this process. Inline, as writePixel: the pixel writes are the drawing's
// innermost calls, and a call out would weigh on each of them.
inline Adapter& adapter() { return *detail::liveAdapter; }

// Makes next the adapter of this process, the one the video services work on from now on: a
// backend keeps a screen as it is by putting another adapter in its place.
void replaceAdapter(Adapter& next);

bool isGraphicsMode(std::uint8_t mode);

// Mode set: the mode's size, a cleared screen and the mode's default colours. Only the mode's
// pixels are cleared: none in text mode.
void loadMode(Adapter& vga, std::uint8_t mode);

// The DAC keeps the low 6 bits of each byte.
void writeDac(Adapter& vga, std::uint16_t colourRegister, std::uint8_t red, std::uint8_t green,
              std::uint8_t blue);

// Pixels off the screen are ignored; mode 12h keeps 4 bit planes, so the low 4 bits of value.
// Inline: a picture is written a pixel at a time.
inline void writePixel(Adapter& vga, std::int16_t column, std::int16_t row, std::uint8_t value) {
    // as unsigned, a negative column or row is beyond every width and height
    if (static_cast<std::uint16_t>(column) >= static_cast<std::uint16_t>(vga.width) ||
        static_cast<std::uint16_t>(row) >= static_cast<std::uint16_t>(vga.height)) {
        return;
    }
    const std::uint8_t kept = vga.mode == 0x12 ? (value & 0x0F) : value;
    vga.frame[static_cast<std::size_t>(std::int32_t{row} * vga.width + column)] = kept;
    vga.changedRows.mark(row);
}

// The DAC register that a pixel value selects: through the attribute map in mode 12h.
std::uint8_t dacRegisterOf(const Adapter& vga, std::uint8_t pixelValue);

// A 6-bit level widened to 8 bits: (L × 255 + 31) / 63.
constexpr std::uint8_t widenLevel(std::uint8_t level) {
    return static_cast<std::uint8_t>((level * 255 + 31) / 63);
}

// Every level widens to the nearest 8-bit value (no level lies halfway: 63 is odd), so 0 stays
// 0 and 63 becomes 255.
constexpr bool widensToNearest() {
    for (int level = 0; level < 64; ++level) {
        const int error = widenLevel(static_cast<std::uint8_t>(level)) * 63 - level * 255;
        if (error < -31 || error > 31) return false;  // 63 times the rounding error
    }
    return true;
}
static_assert(widensToNearest());

// The colour a pixel value shows on the screen.
Rgb seenColour(const Adapter& vga, std::uint8_t pixelValue);

// How many pixel values the mode has: 16 in mode 12h, 256 in mode 13h, 0 in text mode.
std::uint16_t pixelValueCount(std::uint8_t mode);

}  // namespace sphere::vga
