#pragma once
// The screen as picture files: an indexed PNG of the colours seen, and raw colour indices.
#include <cstdint>
#include <span>
#include <vector>

#include "platform/adapter/adapter.h"

namespace sphere::render {

// Colour type 3, 8 bits a pixel; one palette entry per pixel value of the mode, giving the
// colour that value shows. Empty when encoding fails.
std::vector<std::uint8_t> encodePng(const vga::Adapter& screen);

// One byte a pixel, row-major from the top-left: a view of the screen's own frame.
std::span<const std::uint8_t> indexBytes(const vga::Adapter& screen);

}  // namespace sphere::render
