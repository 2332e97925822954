// sphere-render as a user runs it: the pictures it saves, its output, its exit status.
#include <array>
#include <fstream>
#include <map>
#include <numeric>

#include <gtest/gtest.h>
#include <png.h>

#include "support/process.h"
#include "support/render_command.h"

namespace sphere {
namespace {

using testing::runProcess;
using testing::TemporaryDirectory;

using testing::renderCommand;

// Puts the words of renderCommand() in front of the arguments, so callers pass only what a user
// would type after the program's name. The vector is taken by value, so the insertion changes a
// copy and leaves the caller's list as it was.
testing::ProcessResult render(std::vector<std::string> arguments,
                              testing::StandardOutputTo output = testing::StandardOutputTo::Pipe) {
    const std::vector<std::string> command = renderCommand();
    arguments.insert(arguments.begin(), command.begin(), command.end());
    return runProcess(arguments, output);
}

// One run's saved screen, one byte per pixel and row after row from the top, kept beside the
// process result so that a test can check both.
struct Picture {
    std::string indices;
    testing::ProcessResult run;
};

// Each entry of keys becomes its own --key option, in the order given; an empty list adds none.
// The screen file is read into memory before returning, because the temporary directory is local
// to this call.
Picture renderIndices(const std::string& profile, std::vector<std::string> keys = {}) {
    TemporaryDirectory directory;
    std::vector<std::string> arguments = {profile, "--indices", directory.path("screen.bin")};
    for (const std::string& key : keys) arguments.insert(arguments.end(), {"--key", key});
    Picture picture;
    picture.run = render(arguments);
    picture.indices = testing::readFile(directory.path("screen.bin"));
    return picture;
}

std::map<int, int> histogram(const std::string& indices) {
    std::map<int, int> counts;
    // char may be signed, so the cast keeps a pixel of 255 under the key 255 instead of -1.
    for (const char byte : indices) ++counts[static_cast<unsigned char>(byte)];
    return counts;
}

// The 0L start value makes the running total a long; a plain 0 would make it an int. The cast
// counts bytes above 127 as positive numbers.
long sum(const std::string& indices) {
    return std::accumulate(indices.begin(), indices.end(), 0L, [](long total, char byte) {
        return total + static_cast<unsigned char>(byte);
    });
}

TEST(SphereRender, Sphere640PictureHasItsKnownFigures) {
    const Picture picture = renderIndices("sphere640");
    ASSERT_EQ(picture.run.exitStatus, 0) << picture.run.standardError;
    // The comparison is exact, so a newline after the number would fail it too.
    EXPECT_EQ(picture.run.standardOutput, "refrac = 1962");
    ASSERT_EQ(picture.indices.size(), 640u * 480u);
    // clang-format off
    const std::array<int, 15> counts = {2524, 26561, 97289, 5406,  5752,  4972, 3282, 7874,
                                        8537, 10598, 12887, 15839, 7288, 1980, 96411};
    // clang-format on
    std::map<int, int> expected;
    // Shifts the zero-based array to pixel values: expected[1] is 2524 and expected[15] is 96411.
    // The counts add up to 307200, which is 640 * 480, so comparing whole maps also proves that no
    // pixel is 0 or above 15.
    for (int value = 1; value <= 15; ++value) expected[value] = counts[value - 1];
    EXPECT_EQ(histogram(picture.indices), expected);
    EXPECT_EQ(sum(picture.indices), 2596962L);
}

TEST(SphereRender, Sphere320PictureHasItsKnownFigures) {
    const Picture picture = renderIndices("sphere320");
    ASSERT_EQ(picture.run.exitStatus, 0) << picture.run.standardError;
    EXPECT_EQ(picture.run.standardOutput, "");
    ASSERT_EQ(picture.indices.size(), 320u * 200u);
    const std::map<int, int> counts = histogram(picture.indices);
    // Here only the number of distinct values, the two extremes and the total are pinned, not all
    // 236 counts. If 0 or 255 were absent, at() would throw and fail the test.
    EXPECT_EQ(counts.size(), 236u);
    EXPECT_EQ(counts.at(0), 25943);
    EXPECT_EQ(counts.at(255), 16603);
    EXPECT_EQ(sum(picture.indices), 6707726L);
}

// The defaults mark what could not be read: -1 matches no expected header figure, and a zero size
// or empty rgb fails the size checks.
struct PngFile {
    int colourType = -1, bitDepth = -1, paletteEntries = -1;
    png_uint_32 width = 0, height = 0;
    std::vector<std::uint8_t> rgb;  // the pixels' colours, decoded
};

// Reads the file in two ways. The header and palette length are taken from the raw bytes, since
// libpng's simplified interface converts the pixels to RGB and would hide how they were stored.
// The colours then come from libpng itself.
PngFile readPng(const std::string& path) {
    PngFile file;
    const std::string bytes = testing::readFile(path);
    // IHDR stands right after the signature: width, height, bit depth, colour type
    if (bytes.size() < 33) return file;
    // The signature takes 8 bytes and the chunk's length and type 8 more, so IHDR's data starts at
    // 16. Width and height fill 16 to 23, which puts the bit depth at 24 and the colour type at
    // 25. With the remaining fields and the checksum the chunk ends at 33, the minimum size tested
    // above.
    file.bitDepth = static_cast<unsigned char>(bytes[24]);
    file.colourType = static_cast<unsigned char>(bytes[25]);
    const std::size_t plte = bytes.find("PLTE");
    if (plte != std::string::npos && plte >= 4) {
        // A chunk's big-endian length stands in the four bytes before its type. The low two are
        // enough, as a palette has at most 256 entries of 3 bytes: 768 is stored as 3, 0 at the
        // end, and (3 << 8) / 3 gives 256.
        const auto length = (static_cast<unsigned char>(bytes[plte - 2]) << 8) |
                            static_cast<unsigned char>(bytes[plte - 1]);
        file.paletteEntries = length / 3;
    }
    png_image image{};
    // libpng refuses the image unless the version is set before the read begins.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return file;
    // Must come after the begin call, which fills in the file's own format, and before
    // PNG_IMAGE_SIZE, which works out the buffer from the format and the dimensions.
    image.format = PNG_FORMAT_RGB;
    file.width = image.width;
    file.height = image.height;
    file.rgb.resize(PNG_IMAGE_SIZE(image));
    // A failed decode empties the buffer, so half-read pixels are never compared. The row stride
    // of 0 asks for tightly packed rows, which the 3 * i + k indexing in the test relies on.
    if (!png_image_finish_read(&image, nullptr, file.rgb.data(), 0, nullptr)) file.rgb.clear();
    return file;
}

// Scales a 6-bit level to 8 bits, rounding to the nearest: 16 gives (4080 + 31) / 63 = 65, where
// plain division would give 64. The ends map exactly, 0 to 0 and 63 to 255.
std::uint8_t widened(int level) { return static_cast<std::uint8_t>((level * 255 + 31) / 63); }

// One run writes both the PNG and the raw indices, so each decoded colour can be checked against
// the pixel value it came from.
TEST(SphereRender, PngShowsEachPixelValueInTheColourTheScreenGivesIt) {
    struct Case {
        const char* profile;
        png_uint_32 width, height;
        int paletteEntries;
        // Lambdas without captures convert to this plain function pointer. In sphere640 value 15
        // gives red level 60, while 6 is the exception with 16 instead of 24. In sphere320 four
        // neighbouring values share one grey: 252 to 255 all give 63.
        std::array<int, 3> (*levels)(int value);  // 6-bit levels a pixel value shows
    };
    // clang-format off
    const Case cases[] = {
        {"sphere640", 640, 480, 16,
         [](int p) { return std::array<int, 3>{p == 6 ? 16 : 4 * p, 0, 0}; }},
        {"sphere320", 320, 200, 256,
         [](int p) { return std::array<int, 3>{p / 4, p / 4, p / 4}; }},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        TemporaryDirectory directory;
        const auto run = render(
            {c.profile, "--png", directory.path("s.png"), "--indices", directory.path("s.bin")});
        ASSERT_EQ(run.exitStatus, 0) << run.standardError;
        const PngFile png = readPng(directory.path("s.png"));
        // Colour type 3 is PNG's palette form; the image must not be stored as RGB or greyscale.
        EXPECT_EQ(png.colourType, 3);
        EXPECT_EQ(png.bitDepth, 8);
        EXPECT_EQ(png.paletteEntries, c.paletteEntries);
        ASSERT_EQ(png.width, c.width);
        ASSERT_EQ(png.height, c.height);
        const std::string indices = testing::readFile(directory.path("s.bin"));
        // Guards the indexing below, which reads three colour bytes for each index byte.
        ASSERT_EQ(png.rgb.size(), indices.size() * 3);
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < indices.size(); ++i) {
            const std::array<int, 3> levels = c.levels(static_cast<unsigned char>(indices[i]));
            // Adds 1 for each channel that differs. Counting first gives a single failure for a
            // wrong picture instead of one message per channel.
            for (int k = 0; k < 3; ++k) wrong += png.rgb[3 * i + k] != widened(levels[k]);
        }
        EXPECT_EQ(wrong, 0u);
    }
}

// Counts the rows from the top that hold at least one non-zero pixel, stopping at the first row
// that is all zero. Anything below such a gap is not counted, and an empty screen gives 0. The
// width must not be 0 and must divide the size exactly, or the last row would run past the end.
std::size_t rowsDrawn(const std::string& indices, std::size_t width) {
    std::size_t rows = 0;
    for (std::size_t row = 0; row * width < indices.size(); ++row) {
        const auto begin = indices.begin() + static_cast<std::ptrdiff_t>(row * width);
        if (std::any_of(begin, begin + static_cast<std::ptrdiff_t>(width),
                        [](char b) { return b != 0; })) {
            rows = row + 1;
        } else {
            break;
        }
    }
    return rows;
}

TEST(SphereRender, KeyScriptsStopTheDrawingAndSetTheStatus) {
    struct Case {
        const char* what;
        std::vector<std::string> keys;
        int status;
        std::size_t rows;
    };
    // A key's number is a count of rows: 10:65 leaves 11 rows drawn and 0:65 leaves 1. From 200
    // on, the picture is complete and the key answers the closing wait. The first code decides the
    // status, so 27 gives 1 but 0,27 gives 0. Code 3 gives 130, the shell's usual status for an
    // interrupt (128 + 2), only while drawing.
    const Case cases[] = {
        {"no key: Enter at the closing wait", {}, 0, 200},
        {"letter during the drawing", {"10:65"}, 0, 11},
        {"Escape during the drawing", {"10:27"}, 1, 11},
        {"extended key whose second code is 27", {"10:0,27"}, 0, 11},
        {"key before the drawing", {"0:65"}, 0, 1},
        {"only the first key is read", {"10:65", "10:27"}, 0, 11},
        {"Escape at the closing wait", {"200:27"}, 1, 200},
        {"arrow key at the closing wait", {"500:0,72"}, 0, 200},
        {"Ctrl-C at the closing wait is an ordinary key", {"200:3"}, 0, 200},
        {"Ctrl-C during the drawing is a break", {"10:3"}, 130, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Picture picture = renderIndices("sphere320", c.keys);
        EXPECT_EQ(picture.run.exitStatus, c.status) << picture.run.standardError;
        // Must hold before the iterator arithmetic below. With 200 rows that starts at 64000, the
        // end, and the empty range passes.
        ASSERT_EQ(picture.indices.size(), 64000u);
        EXPECT_EQ(rowsDrawn(picture.indices, 320), c.rows);
        // the rows below the last one drawn stay as the mode set cleared them
        EXPECT_TRUE(std::all_of(picture.indices.begin() + static_cast<std::ptrdiff_t>(c.rows * 320),
                                picture.indices.end(), [](char b) { return b == 0; }));
    }
}

// sphere640 draws no pixel of value 0, so rowsDrawn counts its rows exactly: a break at 5 leaves
// 6.
TEST(SphereRender, ABreakStillWritesTheStartLine) {
    const Picture picture = renderIndices("sphere640", {"5:3"});
    EXPECT_EQ(picture.run.exitStatus, 130);
    EXPECT_EQ(picture.run.standardOutput, "refrac = 1962");
    EXPECT_EQ(rowsDrawn(picture.indices, 640), 6u);
}

TEST(SphereRender, RefusesBadUsageBeforeDrawingAndLeavesNoFile) {
    struct Misuse {
        std::vector<std::string> arguments;  // after --indices DIR/out.bin
        const char* message;
    };
    // Messages are matched as substrings. The numeric cases sit one step outside the limits:
    // 1000000001 for the row count and 256 for a code. A value that starts with a dash, as in
    // -1:65, is still taken as the value of --key.
    const Misuse misuses[] = {
        {{}, "missing PROFILE"},
        {{"sphere100"}, "unknown PROFILE 'sphere100'"},
        {{"sphere640", "sphere320"}, "one PROFILE only"},
        {{"sphere640", "--png"}, "--png needs a value"},
        {{"sphere640", "--png="}, "--png needs a file name"},
        {{"sphere640", "--frobnicate"}, "unknown option '--frobnicate'"},
        {{"sphere640", "--png-file=a.png"}, "unknown option '--png-file=a.png'"},
        {{"sphere640", "--help=all"}, "--help takes no value"},
        {{"sphere640", "--key", "10"}, "a key is ROWS:CODE"},
        {{"sphere640", "--key", "x:65"}, "must be a whole number from 0 to 1000000000"},
        {{"sphere640", "--key", "-1:65"}, "must be a whole number from 0 to 1000000000"},
        {{"sphere640", "--key=1000000001:65"}, "must be a whole number from 0 to 1000000000"},
        {{"sphere640", "--key", "10:256"}, "from 0 to 255"},
        {{"sphere640", "--key", "10:65,66"}, "two for an extended key"},
        {{"sphere640", "--key", "10:0,1,2"}, "two for an extended key"},
        {{"sphere640", "--key", "10:"}, "from 0 to 255"},
        {{"sphere640", "--png", "-"}, "--png cannot write to standard output ('-')"},
        {{"sphere640", "--png=-"}, "--png cannot write to standard output ('-')"},
        {{"sphere640", "--indices", "-"}, "--indices cannot write to standard output ('-')"},
        {{"--", "--png", "a.png"}, "unknown PROFILE '--png'"},  // -- ends the options
        {{"sphere640", "--", "-h"}, "one PROFILE only, not also '-h'"},
        {{"-"}, "unknown PROFILE '-'"},
    };
    for (const Misuse& misuse : misuses) {
        TemporaryDirectory directory;
        // A valid output comes first in every case, so the empty directory checked below shows
        // that the refusal came before the file was created.
        std::vector<std::string> arguments = {"--indices", directory.path("out.bin")};
        arguments.insert(arguments.end(), misuse.arguments.begin(), misuse.arguments.end());
        const auto run = render(arguments);
        SCOPED_TRACE(::testing::PrintToString(misuse.arguments));
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_TRUE(run.standardError.starts_with("sphere-render: ")) << run.standardError;
        EXPECT_NE(run.standardError.find(misuse.message), std::string::npos) << run.standardError;
        EXPECT_EQ(run.standardOutput, "");
        EXPECT_TRUE(directory.entries().empty());
    }
}

TEST(SphereRender, TakesOptionsInTheUsualForms) {
    struct Form {
        std::vector<std::string> arguments;  // FILE stands for the output file's path
        std::size_t rows;                    // rows drawn in the saved screen
    };
    // The last form uses the largest row count accepted, one below the value refused in the misuse
    // table.
    const Form forms[] = {
        {{"sphere320", "--indices", "FILE"}, 200},
        {{"sphere320", "--indices=FILE"}, 200},
        {{"--indices=FILE", "sphere320", "--key=10:65"}, 11},
        {{"--key", "10:65", "--indices", "FILE", "--", "sphere320"}, 11},
        {{"--indices=FILE", "--key=4:0,72", "--", "sphere320"}, 5},
        {{"sphere320", "--indices=FILE", "--key=1000000000:65"}, 200},  // the closing wait
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(::testing::PrintToString(form.arguments));
        TemporaryDirectory directory;
        std::vector<std::string> arguments = form.arguments;
        for (std::string& argument : arguments) {
            // Handles FILE as a whole argument and after an equals sign: in --indices=FILE only
            // the last four characters are replaced. The loop works on a copy, so the table keeps
            // its placeholder.
            if (const std::size_t at = argument.find("FILE"); at != std::string::npos) {
                argument.replace(at, 4, directory.path("screen.bin"));
            }
        }
        const auto run = render(arguments);
        EXPECT_EQ(run.exitStatus, 0) << run.standardError;
        const std::string indices = testing::readFile(directory.path("screen.bin"));
        ASSERT_EQ(indices.size(), 64000u);
        EXPECT_EQ(rowsDrawn(indices, 320), form.rows);
    }
}

TEST(SphereRender, AnUnwritableOutputStopsTheRunBeforeAnythingIsDrawn) {
    TemporaryDirectory directory;
    // The directory is shared by all three runs and must be empty after each. In the last one the
    // PNG path is writable and only the second output fails, so ok.png must not be left behind
    // either.
    const std::vector<std::vector<std::string>> runs = {
        {"sphere640", "--png", directory.path("missing/s.png")},
        {"sphere640", "--indices", directory.path("")},  // a directory
        {"sphere640", "--png", directory.path("ok.png"), "--indices", directory.path("no/s.bin")},
    };
    for (const auto& arguments : runs) {
        const auto run = render(arguments);
        SCOPED_TRACE(::testing::PrintToString(arguments));
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_NE(run.standardError.find("cannot write"), std::string::npos) << run.standardError;
        EXPECT_EQ(run.standardOutput, "");  // not even the start line
        EXPECT_TRUE(directory.entries().empty());
    }
}

TEST(SphereRender, ReplacesAnExistingFileWhole) {
    TemporaryDirectory directory;
    const std::string path = directory.path("s.bin");
    { std::ofstream(path) << "old contents"; }
    // The old file is 12 bytes long, so appending to it would give 64012 instead of 64000. The
    // directory listing below also shows that no temporary file remains beside the result.
    const auto run = render({"sphere320", "--indices", path});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(testing::readFile(path).size(), 64000u);
    EXPECT_EQ(directory.entries(), std::vector<std::string>{"s.bin"});
}

// Uses sphere640 because it prints a start line, while sphere320 prints nothing and would never
// meet the closed pipe. By default such a write raises SIGPIPE, which would end the process, hence
// the check on the signal as well as the status.
TEST(SphereRender, AClosedStandardOutputDoesNotStopTheProgram) {
    TemporaryDirectory directory;
    const auto run = render({"sphere640", "--indices", directory.path("s.bin")},
                            testing::StandardOutputTo::ClosedPipe);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(testing::readFile(directory.path("s.bin")).size(), 640u * 480u);
}

TEST(SphereRender, HelpExplainsTheCommandLine) {
    for (const char* option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        // sphere100 would be refused with status 2 on its own, so status 0 shows that help takes
        // precedence.
        const auto run = render({option, "sphere100"});  // answered before anything else
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.standardError, "");
        for (const char* words :
             {"Usage: sphere-render PROFILE", "--png", "--indices", "--key", "130", "--png=FILE",
              "-V, --version", "Without --png or --indices nothing is saved", "0-1000000000"}) {
            EXPECT_NE(run.standardOutput.find(words), std::string::npos) << words;
        }
    }
}

TEST(SphereRender, VersionIsTheProjectVersionWithTheLicence) {
    for (const char* option : {"--version", "-V"}) {
        SCOPED_TRACE(option);
        // Writing the PNG to standard output is a usage error by itself; here the version must be
        // printed instead.
        const auto run = render({"sphere640", option, "--png", "-"});
        EXPECT_EQ(run.exitStatus, 0);
        // Only the first line is compared whole. SPHERE_VERSION must expand to a string literal,
        // as it is joined to the one before it.
        EXPECT_EQ(run.standardOutput.substr(0, run.standardOutput.find('\n')),
                  "sphere-render " SPHERE_VERSION);
        for (const char* words : {"Copyright (C) 2026 the sphere640 and sphere320 authors.\n",
                                  "License MIT", "NO WARRANTY"}) {
            EXPECT_NE(run.standardOutput.find(words), std::string::npos) << words;
        }
    }
}

}  // namespace
}  // namespace sphere
