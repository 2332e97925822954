/*
 * Runs the whole program against a backend that logs its calls, then checks the log, the text
 * written and the final status. runToEnd begins each run by resetting the log and queueing the
 * scripted keys; callsOf and firstIndexOf then search what the run left there. The log is shared
 * by the tests, so a run's results must be read before the next one starts.
 */
#include "core/program.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "support/recording_backend.h"

namespace sphere {
namespace {

using testing::Call;
using testing::CallKind;
using testing::recording;

// Runs the program as its entry point would; the status it ends with.
int runToEnd(const Profile& profile, std::vector<testing::KeyPress> keys) {
    testing::resetRecording(profile.screenWidth, profile.screenHeight, std::move(keys));
    try {
        return runProgram(profile);
    } catch (const testing::ProcessEnded& ended) {
        // Ending the process is an exception here, so the test lives on and takes the status from
        // it.
        return ended.status;
    }
}

std::vector<Call> callsOf(CallKind kind) {
    std::vector<Call> found;
    for (const Call& call : recording().calls) {
        if (call.kind == kind) found.push_back(call);
    }
    return found;
}

// Gives the number of calls when the kind is absent, so the result is not always a valid index.
std::size_t firstIndexOf(CallKind kind) {
    const auto& calls = recording().calls;
    return static_cast<std::size_t>(
        std::find_if(calls.begin(), calls.end(), [kind](const Call& c) { return c.kind == kind; }) -
        calls.begin());
}

TEST(RunProgram, RunsItsStepsInOrderAndEndsInTextModeOnce) {
    EXPECT_EQ(runToEnd(sphere640Profile, {}), 0);
    const auto& calls = recording().calls;
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front().kind, CallKind::SetVideoMode);
    EXPECT_EQ(calls.front().a, 0x12);
    // palette after the mode set, then the start line, then the picture
    for (std::size_t k = 1; k <= 64; ++k) ASSERT_EQ(calls[k].kind, CallKind::SetDacRegister) << k;
    // Index 0 is the mode set and 1 to 64 are the registers, which puts the text at 65 and the
    // first pixel at 66.
    EXPECT_EQ(calls[65].kind, CallKind::WriteText);
    EXPECT_EQ(recording().output, "refrac = 1962");
    EXPECT_EQ(calls[66].kind, CallKind::PutPixel);
    EXPECT_EQ(testing::countCalls(CallKind::SetDacRegister), 64u);
    EXPECT_EQ(testing::countCalls(CallKind::PutPixel), 640u * 480u);
    // One for each row, so the closing wait reads its key without testing for it first.
    EXPECT_EQ(testing::countCalls(CallKind::KeyAvailable), 480u);
    // the closing wait reads one key, then text mode
    ASSERT_EQ(callsOf(CallKind::ReadKey).size(), 1u);
    EXPECT_EQ(calls[calls.size() - 2].kind, CallKind::ReadKey);
    EXPECT_EQ(calls.back().kind, CallKind::SetVideoMode);
    EXPECT_EQ(calls.back().a, 0x03);
    EXPECT_EQ(callsOf(CallKind::SetVideoMode).size(), 2u);
}

TEST(RunProgram, Sphere320LoadsAll256RegistersBeforeTheFirstPixelAndWritesNoText) {
    EXPECT_EQ(runToEnd(sphere320Profile, {}), 0);
    EXPECT_EQ(recording().calls.front().a, 0x13);
    EXPECT_EQ(testing::countCalls(CallKind::SetDacRegister), 256u);
    // The mode set and the 256 registers take indices 0 to 256.
    EXPECT_EQ(firstIndexOf(CallKind::PutPixel), 257u);
    EXPECT_EQ(recording().output, "");
}

struct KeyScript {
    const char* what;
    // Each is the number of rows finished when the key arrives, and its code. A key at 10 is first
    // seen by the test after the eleventh row, so 11 rows are drawn.
    std::vector<testing::KeyPress> keys;
    // 1 where the first code read is Escape, 27; a 27 that follows a 0 belongs to an extended key
    // and gives 0.
    int status;
    std::size_t rowsDrawn;
    // An extended key takes two reads, 0 and then its second code. With no key scripted, the
    // closing read gets 13.
    std::vector<std::int16_t> codesRead;
};

// The last key test sees keys that arrive at 199 or before, so one at 200 is left for the closing
// read.
const std::int32_t closingWait = 200;  // sphere320 has 200 rows

TEST(RunProgram, ClosingKeysEndTheProgramAsTheKeyScriptsSay) {
    // clang-format off
    const KeyScript scripts[] = {
        {"no key", {}, 0, 200, {13}},
        {"letter during the drawing", {{10, 'a'}}, 0, 11, {'a'}},
        {"Escape during the drawing", {{10, 27}}, 1, 11, {27}},
        {"extended key during the drawing", {{10, 0}, {10, 72}}, 0, 11, {0, 72}},
        {"extended key whose second code is 27", {{10, 0}, {10, 27}}, 0, 11, {0, 27}},
        {"key before the drawing", {{0, 'x'}}, 0, 1, {'x'}},
        {"only the first of several keys", {{10, 'a'}, {10, 'b'}, {12, 27}}, 0, 11, {'a'}},
        {"Escape at the closing wait", {{closingWait, 27}}, 1, 200, {27}},
        {"Ctrl-C read at the closing wait", {{closingWait, 3}}, 0, 200, {3}},
        {"extended key at the closing wait", {{closingWait, 0}, {closingWait, 80}}, 0, 200,
         {0, 80}},
    };
    // clang-format on
    for (const KeyScript& script : scripts) {
        SCOPED_TRACE(script.what);
        EXPECT_EQ(runToEnd(sphere320Profile, script.keys), script.status);
        EXPECT_EQ(testing::countCalls(CallKind::PutPixel), 320u * script.rowsDrawn);
        std::vector<std::int16_t> read;
        for (const Call& call : callsOf(CallKind::ReadKey))
            read.push_back(static_cast<std::int16_t>(call.a));
        EXPECT_EQ(read, script.codesRead);
        // text mode exactly once, before the process ends
        const std::vector<Call> modes = callsOf(CallKind::SetVideoMode);
        // Guards back() below; a failure here ends the test and skips the remaining scripts.
        ASSERT_EQ(modes.size(), 2u);
        EXPECT_EQ(modes.back().a, 0x03);
        const auto& calls = recording().calls;
        const std::size_t last = calls.size() - 1;
        // After Escape the mode set is last but one, with Terminate behind it; otherwise the
        // program returns with the mode set as its last call.
        if (script.status == 1) {
            EXPECT_EQ(calls[last].kind, CallKind::Terminate);
            EXPECT_EQ(calls[last - 1].kind, CallKind::SetVideoMode);
        } else {
            EXPECT_EQ(calls[last].kind, CallKind::SetVideoMode);
            EXPECT_EQ(testing::countCalls(CallKind::Terminate), 0u);
        }
    }
}

}  // namespace
}  // namespace sphere
