// The video services of the DOS programs: each one interrupt 10h of the PC's video BIOS.
#include "platform/video.h"

namespace sphere {

namespace {

// Interrupt 10h with AX, BX, CX and DX as given. Nothing is read back; every general register
// is saved around the call, since a BIOS may leave any of them changed.
void videoBios(std::uint16_t ax, std::uint16_t bx, std::uint16_t cx, std::uint16_t dx) {
    asm volatile("pushal\n\tint $0x10\n\tpopal"
                 :
                 : "a"(ax), "b"(bx), "c"(cx), "d"(dx)
                 : "memory", "cc");
}

std::uint16_t pair(std::uint8_t high, std::uint8_t low) {
    return static_cast<std::uint16_t>(high << 8 | low);
}

}  // namespace

void setVideoMode(std::uint8_t mode) { videoBios(pair(0x00, mode), 0, 0, 0); }

void setDacRegister(std::uint16_t colourRegister, std::uint8_t red, std::uint8_t green,
                    std::uint8_t blue) {
    videoBios(pair(0x10, 0x10), colourRegister, pair(green, blue), pair(red, 0));
}

void putPixel(std::int16_t column, std::int16_t row, std::int16_t colour) {
    videoBios(pair(0x0C, static_cast<std::uint8_t>(colour)), 0, static_cast<std::uint16_t>(column),
              static_cast<std::uint16_t>(row));
}

}  // namespace sphere
