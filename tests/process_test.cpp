// The test support's process launcher: a program that hangs fails its test at the time limit
// instead of holding the whole run.
#include <chrono>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "support/process.h"

namespace sphere {
namespace {

TEST(RunProcess, KillsAProgramStillRunningAtTheLimitAndFailsWithWhatItWrote) {
    try {
        testing::runProcess({"/bin/sh", "-c", "echo waiting >&2; exec sleep 600"},
                            testing::StandardOutputTo::Pipe, std::chrono::seconds(1));
        ADD_FAILURE() << "runProcess returned";
    } catch (const std::runtime_error& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("still running after 1 s, killed"), std::string::npos) << message;
        EXPECT_NE(message.find("waiting"), std::string::npos) << message;
    }
}

TEST(RunProcess, GivesTheStatusAndOutputOfAProgramThatEnds) {
    const testing::ProcessResult result = testing::runProcess(
        {"/bin/sh", "-c", "echo out; echo err >&2; exit 3"});
    EXPECT_EQ(result.exitStatus, 3);
    EXPECT_EQ(result.standardOutput, "out\n");
    EXPECT_EQ(result.standardError, "err\n");
}

}  // namespace
}  // namespace sphere
