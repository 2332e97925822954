#include "picture_files.h"

#include <png.h>

namespace sphere::render {

std::vector<std::uint8_t> indexBytes(const vga::Adapter& screen) {
    const auto count = static_cast<std::size_t>(screen.width) * screen.height;
    return {screen.frame.begin(), screen.frame.begin() + static_cast<std::ptrdiff_t>(count)};
}

std::vector<std::uint8_t> encodePng(const vga::Adapter& screen) {
    const std::uint16_t entries = vga::pixelValueCount(screen.mode);
    if (entries == 0) return {};
    std::vector<std::uint8_t> colourMap;
    for (std::uint16_t value = 0; value < entries; ++value) {
        const vga::Rgb colour = vga::seenColour(screen, static_cast<std::uint8_t>(value));
        colourMap.insert(colourMap.end(), {colour.red, colour.green, colour.blue});
    }

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(screen.width);
    image.height = static_cast<png_uint_32>(screen.height);
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = entries;

    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, screen.frame.data(), 0,
                                   colourMap.data())) {
        return {};
    }
    std::vector<std::uint8_t> encoded(size);
    if (!png_image_write_to_memory(&image, encoded.data(), &size, 0, screen.frame.data(), 0,
                                   colourMap.data())) {
        return {};
    }
    encoded.resize(size);
    return encoded;
}

}  // namespace sphere::render
