/*
 * Turns an adapter's current frame into bytes in memory and writes no file itself. For a PNG, the
 * mode's pixel values become a palette first, then libpng encodes the frame row by row and a
 * callback gathers its output in a vector. Raw indices need no encoding, so they are handed out as
 * a view of the frame.
 */
#include "picture_files.h"

#include <csetjmp>

#include <png.h>

namespace sphere::render {

namespace {

// The I/O pointer is the vector that writePng registers, so the PNG grows in memory as libpng
// hands over its pieces.
void appendToBuffer(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void noFlush(png_structp) {}

// libpng reports errors by longjmp: keep this frame free of objects with destructors.
bool writePng(const vga::Adapter& screen, const png_color* palette, int entries,
              std::vector<std::uint8_t>& out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    // setjmp returns 0 at first; a later libpng error comes back here with a nonzero value, and
    // the structures are freed. Bytes already appended stay in out, which encodePng then drops.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, appendToBuffer, noFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(screen.width),
                 static_cast<png_uint_32>(screen.height), 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, palette, entries);
    png_write_info(png, info);
    for (std::int16_t row = 0; row < screen.height; ++row) {
        // A row's bytes are already palette indices, so they go out unchanged. With 320 pixels a
        // row, row 199 starts at 63680, beyond a signed 16-bit offset.
        png_write_row(png, screen.frame.data() + std::int32_t{row} * screen.width);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

std::span<const std::uint8_t> indexBytes(const vga::Adapter& screen) {
    const auto count = static_cast<std::size_t>(std::int32_t{screen.width} * screen.height);
    // The view owns nothing: it holds only while the screen's frame stays in place, and shows
    // later changes to it.
    return {screen.frame.data(), count};
}

std::vector<std::uint8_t> encodePng(const vga::Adapter& screen) {
    const std::uint16_t entries = vga::pixelValueCount(screen.mode);
    if (entries == 0) return {};
    png_color palette[vga::dacRegisterCount];
    // Entry n is the colour of pixel value n, so entries must not exceed vga::dacRegisterCount.
    for (std::uint16_t value = 0; value < entries; ++value) {
        const vga::Rgb colour = vga::seenColour(screen, static_cast<std::uint8_t>(value));
        palette[value] = {colour.red, colour.green, colour.blue};
    }
    std::vector<std::uint8_t> encoded;
    if (!writePng(screen, palette, entries, encoded)) return {};
    return encoded;
}

}  // namespace sphere::render
