// The pictures sphere-render draws against the committed ones, docs/sphere640.png and
// docs/sphere320.png, colour for colour (decoded: the files' bytes depend on libpng's
// compression, the pictures do not). On a mismatch the picture drawn is kept as
// NAME-ACTUAL.png in SPHERE_ACTUAL_PICTURES (this test's folder in the build, never the source
// tree) and the failure says where. A new reference is a deliberate step, never the test's:
//     cmake --build --preset release --target rebaseline-pictures
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <png.h>

#include "support/process.h"
#include "support/render_command.h"

namespace sphere {
namespace {

using testing::TemporaryDirectory;

struct Rgb {
    png_uint_32 width = 0, height = 0;
    std::vector<std::uint8_t> bytes;  // red, green, blue of each pixel, rows from the top
};

// Empty when the bytes are no PNG.
Rgb decoded(const std::string& png) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Rgb rgb;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return rgb;
    image.format = PNG_FORMAT_RGB;
    rgb.bytes.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.bytes.data(), 0, nullptr)) return {};
    rgb.width = image.width;
    rgb.height = image.height;
    return rgb;
}

std::string actualPath(const std::string& folder, const std::string& name) {
    return folder + "/" + name + "-ACTUAL.png";
}

// The picture drawn, as PNG bytes, against the reference file. A mismatch leaves the picture
// drawn in folder as NAME-ACTUAL.png; a match removes one left by an earlier run.
::testing::AssertionResult matchesReference(const std::string& drawn, const std::string& reference,
                                            const std::string& folder, const std::string& name) {
    const Rgb actual = decoded(drawn);
    const Rgb expected = decoded(testing::readFile(reference));
    const std::string kept = actualPath(folder, name);
    std::string difference;
    if (actual.bytes.empty()) {
        difference = "the picture drawn is no PNG";
    } else if (expected.bytes.empty()) {
        difference = "the reference is no PNG";
    } else if (actual.width != expected.width || actual.height != expected.height) {
        difference = "it is " + std::to_string(actual.width) + " x " +
                     std::to_string(actual.height) + ", the reference " +
                     std::to_string(expected.width) + " x " + std::to_string(expected.height);
    } else {
        std::size_t differing = 0, first = 0;
        for (std::size_t pixel = 0; pixel < actual.bytes.size() / 3; ++pixel) {
            const std::size_t at = 3 * pixel;
            if (std::equal(&actual.bytes[at], &actual.bytes[at] + 3, &expected.bytes[at])) continue;
            if (differing++ == 0) first = pixel;
        }
        if (differing == 0) {
            std::filesystem::remove(kept);
            return ::testing::AssertionSuccess();
        }
        difference = std::to_string(differing) + " of " + std::to_string(actual.bytes.size() / 3) +
                     " pixels differ, the first at (" + std::to_string(first % actual.width) +
                     ", " + std::to_string(first / actual.width) + ")";
    }
    std::filesystem::create_directories(folder);
    std::ofstream(kept, std::ios::binary) << drawn;
    return ::testing::AssertionFailure()
           << name << " differs from " << reference << ": " << difference
           << ". The picture drawn is " << kept
           << "; where the change is meant, a new reference is made with: cmake --build --preset "
              "release --target rebaseline-pictures";
}

std::string drawnPicture(const std::string& name) {
    TemporaryDirectory directory;
    std::vector<std::string> command = testing::renderCommand();
    command.insert(command.end(), {name, "--png", directory.path("picture.png")});
    const testing::ProcessResult run = testing::runProcess(command);
    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    return testing::readFile(directory.path("picture.png"));
}

std::string referencePath(const std::string& name) {
    return std::string(SPHERE_REFERENCE_PICTURES) + "/" + name + ".png";
}

class GoldenPicture : public ::testing::TestWithParam<const char*> {};

TEST_P(GoldenPicture, EqualsTheCommittedPicture) {
    const std::string name = GetParam();
    EXPECT_TRUE(
        matchesReference(drawnPicture(name), referencePath(name), SPHERE_ACTUAL_PICTURES, name));
}

INSTANTIATE_TEST_SUITE_P(Programs, GoldenPicture, ::testing::Values("sphere640", "sphere320"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

// The test of the test: a reference with one colour byte changed, at the corners and inside,
// fails, and the picture drawn is kept beside it.
TEST(GoldenPictureCheck, OneChangedPixelFailsAndKeepsThePictureDrawn) {
    const std::string drawn = drawnPicture("sphere320");
    const Rgb reference = decoded(testing::readFile(referencePath("sphere320")));
    ASSERT_FALSE(reference.bytes.empty());
    struct Change {
        png_uint_32 column, row;
        int channel;  // 0 red, 1 green, 2 blue
    };
    const Change changes[] = {{0, 0, 0}, {319, 0, 1}, {160, 100, 2}, {0, 199, 1}, {319, 199, 0}};
    for (const Change& change : changes) {
        SCOPED_TRACE(std::to_string(change.column) + ", " + std::to_string(change.row));
        TemporaryDirectory directory;
        Rgb changed = reference;
        changed.bytes[3 * (change.row * changed.width + change.column) + change.channel] ^= 1;
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = changed.width;
        image.height = changed.height;
        image.format = PNG_FORMAT_RGB;
        const std::string changedPath = directory.path("sphere320.png");
        ASSERT_TRUE(png_image_write_to_file(&image, changedPath.c_str(), 0, changed.bytes.data(), 0,
                                            nullptr));
        const ::testing::AssertionResult result = matchesReference(
            drawn, changedPath, directory.path("actual"), "sphere320");
        EXPECT_FALSE(result);
        const std::string expectedMessage = "1 of 64000 pixels differ, the first at (" +
                                            std::to_string(change.column) + ", " +
                                            std::to_string(change.row) + ")";
        EXPECT_NE(std::string(result.message()).find(expectedMessage), std::string::npos)
            << result.message();
        const std::string kept = actualPath(directory.path("actual"), "sphere320");
        EXPECT_NE(std::string(result.message()).find(kept), std::string::npos);
        EXPECT_EQ(testing::readFile(kept), drawn);
    }
}

}  // namespace
}  // namespace sphere
