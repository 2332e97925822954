// sphere-render started with standard input, output or error closed, as a shell's `>&-` leaves
// them: the files it saves hold the picture and nothing else, the same bytes as with every
// descriptor open.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <png.h>

#include "support/process.h"
#include "support/render_command.h"

namespace sphere {
namespace {

using testing::TemporaryDirectory;

struct ClosedRun {
    const char* profile;
    const char* redirections;  // as a shell writes them
};

void PrintTo(const ClosedRun& run, std::ostream* out) {
    *out << run.profile << " " << run.redirections;
}

const ClosedRun closedRuns[] = {
    {"sphere640", ">&-"},
    {"sphere640", "<&- >&- 2>&-"},
    {"sphere320", "<&- >&- 2>&-"},
};

// Runs sphere-render through the shell with the redirections, saving both files in directory;
// in a cross build, under the emulator (its words split at '|').
testing::ProcessResult renderWith(const char* redirections, const std::string& profile,
                                  const TemporaryDirectory& directory) {
    const std::string script = std::string("exec \"$0\" \"$@\" ") + redirections;
    std::vector<std::string> command = {"/bin/sh", "-c", script};
    for (const std::string& word : testing::renderCommand()) command.push_back(word);
    command.insert(command.end(), {profile, "--png", directory.path("picture.png"), "--indices",
                                   directory.path("picture.idx")});
    return testing::runProcess(command);
}

bool pngOpens(const std::string& bytes) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return false;
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
}

class ClosedDescriptors : public ::testing::TestWithParam<ClosedRun> {};

TEST_P(ClosedDescriptors, SavedFilesHoldThePictureAlone) {
    const ClosedRun& run = GetParam();
    TemporaryDirectory open, closed;
    ASSERT_EQ(renderWith("", run.profile, open).exitStatus, 0);
    const testing::ProcessResult result = renderWith(run.redirections, run.profile, closed);
    EXPECT_EQ(result.exitStatus, 0) << result.standardError;

    const std::string png = testing::readFile(closed.path("picture.png"));
    EXPECT_TRUE(pngOpens(png));
    EXPECT_EQ(png, testing::readFile(open.path("picture.png")));
    const std::string indices = testing::readFile(closed.path("picture.idx"));
    EXPECT_EQ(indices.size(), std::string(run.profile) == "sphere640" ? 640u * 480u : 320u * 200u);
    EXPECT_EQ(indices, testing::readFile(open.path("picture.idx")));
    EXPECT_EQ(closed.entries().size(), 2u);  // nothing else left behind
}

INSTANTIATE_TEST_SUITE_P(Runs, ClosedDescriptors, ::testing::ValuesIn(closedRuns));

}  // namespace
}  // namespace sphere
