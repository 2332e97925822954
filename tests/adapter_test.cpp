/*
 * Checks the emulated adapter through its public calls: a mode set gives the size, a cleared frame
 * and default colours, after which pixel and DAC writes are read back from the adapter's own
 * arrays. Modes 12h and 13h are set against each other, as one maps 16 pixel values through an
 * attribute map and the other uses all 256 directly.
 */
#include "platform/adapter/adapter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace sphere::vga {
namespace {

// A static adapter stays out of the program file only while a fresh one is zero bytes.
TEST(Adapter, AFreshAdapterIsZeroBytesInTextMode) {
    const auto fresh = std::make_unique<Adapter>();  // value-initialised: the padding is zero too
    const auto* bytes = reinterpret_cast<const unsigned char*>(fresh.get());
    EXPECT_TRUE(
        std::all_of(bytes, bytes + sizeof(Adapter), [](unsigned char b) { return b == 0; }));
    EXPECT_EQ(fresh->mode, 0x03);
    EXPECT_FALSE(isGraphicsMode(fresh->mode));
    EXPECT_EQ(fresh->width, 0);
    EXPECT_EQ(fresh->height, 0);
    EXPECT_TRUE(fresh->changedRows.empty());
    EXPECT_FALSE(fresh->coloursChanged);
}

// A fresh adapter is all zero bytes yet reads as mode 3, so the number can't be stored as it is;
// each of the 256 values has to survive the conversion both ways.
TEST(Adapter, EveryModeNumberReadsAsSet) {
    ModeNumber mode;
    for (int number = 0; number < 256; ++number) {
        mode = static_cast<std::uint8_t>(number);
        ASSERT_EQ(mode, number);
    }
}

TEST(Adapter, EveryDacRegisterKeepsTheLowSixBitsOfEachByte) {
    Adapter vga;
    loadMode(vga, 0x13);
    for (int k = 0; k < 256; ++k) {
        // Counting down gives red and green different values with high bits to lose: at k = 100,
        // red is 155 and keeps 27, while green keeps 36.
        const auto byte = static_cast<std::uint8_t>(255 - k);
        writeDac(vga, static_cast<std::uint16_t>(k), byte, static_cast<std::uint8_t>(k), 0xC0 | 5);
        EXPECT_EQ(vga.dac[k].red, byte & 0x3F);
        EXPECT_EQ(vga.dac[k].green, k & 0x3F);
        EXPECT_EQ(vga.dac[k].blue, 5);
    }
}

TEST(Adapter, Mode12hSelectsRegistersThroughTheAttributeMap) {
    Adapter vga;
    loadMode(vga, 0x12);
    // Value 6 selects register 20, and values 8 to 15 select 56 to 63.
    const std::uint8_t expected[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
    for (std::uint8_t value = 0; value < 16; ++value) {
        EXPECT_EQ(dacRegisterOf(vga, value), expected[value]) << int{value};
    }
    loadMode(vga, 0x13);
    for (int value = 0; value < 256; ++value) {
        EXPECT_EQ(dacRegisterOf(vga, static_cast<std::uint8_t>(value)), value);
    }
}

TEST(Adapter, AChangedRegisterChangesEveryPixelThatSelectsIt) {
    Adapter vga;
    loadMode(vga, 0x12);
    writePixel(vga, 0, 0, 6);
    writePixel(vga, 639, 479, 6);
    writeDac(vga, 20, 63, 0, 0);
    // The pixels hold 6, which selects register 20, and the six-bit level 63 is seen as the full
    // 255.
    EXPECT_EQ(seenColour(vga, vga.frame[0]).red, 255);
    EXPECT_EQ(seenColour(vga, vga.frame[639 + 479 * 640]).red, 255);
    writeDac(vga, 6, 0, 63, 0);  // not selected by any pixel value in mode 12h
    EXPECT_EQ(seenColour(vga, 6).green, 0);
}

TEST(Adapter, AModeSetClearsTheScreenAndReloadsDefaultColours) {
    Adapter vga;
    loadMode(vga, 0x13);
    const Levels defaultFirst = vga.dac[1];
    writePixel(vga, 10, 10, 200);
    writeDac(vga, 1, 63, 63, 63);
    loadMode(vga, 0x12);
    EXPECT_EQ(vga.width, 640);
    EXPECT_EQ(vga.height, 480);
    // The index uses the old mode's width of 320, so it looks at the very byte written before the
    // mode set.
    EXPECT_EQ(vga.frame[10 + 10 * 320], 0);
    EXPECT_EQ(vga.dac[1].red, defaultFirst.red);
    EXPECT_EQ(vga.dac[1].blue, defaultFirst.blue);
    loadMode(vga, 0x03);
    EXPECT_EQ(vga.width, 0);
    EXPECT_FALSE(isGraphicsMode(0x03));
}

TEST(Adapter, PixelsKeepTheBitsTheModeHasAndOffScreenWritesAreIgnored) {
    Adapter vga;
    loadMode(vga, 0x12);
    writePixel(vga, 1, 0, 0x1F);
    EXPECT_EQ(vga.frame[1], 0x0F);  // four bit planes
    // Without a check on x, column 640 of row 0 would land on index 640, the start of the next
    // row.
    writePixel(vga, 640, 0, 9);
    writePixel(vga, -1, 0, 9);
    writePixel(vga, 0, 480, 9);
    EXPECT_EQ(vga.frame[640], 0);  // row 1, column 0 stayed cleared
    loadMode(vga, 0x13);
    writePixel(vga, 1, 0, 0xAB);
    EXPECT_EQ(vga.frame[1], 0xAB);
}

}  // namespace
}  // namespace sphere::vga
