// A thread whose x87 starts at 53 bits (control word 0x027F, as Windows' CreateThread gives one
// under Wine) rounds sphere640's exact ties otherwise; the program sets the precision itself,
// and its picture on such a thread is exact.
#include "core/x87_precision.h"

#include <cstdint>
#include <functional>
#include <numeric>

#include <gtest/gtest.h>

#include "core/program.h"
#include "core/renderer.h"
#include "support/recording_backend.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <thread>
#endif

namespace sphere {
namespace {

constexpr std::uint16_t controlWordAt53Bits = 0x027F;

// Runs work on a new thread, a CreateThread one where there is that, after its control word is
// set to 0x027F.
void onThreadAt53Bits(const std::function<void()>& work) {
    auto body = [&work] {
        setX87ControlWord(controlWordAt53Bits);
        work();
    };
#if defined(_WIN32)
    const auto start = [](void* argument) -> DWORD {
        (*static_cast<decltype(body)*>(argument))();
        return 0;
    };
    const HANDLE thread = CreateThread(nullptr, 0, start, &body, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
#else
    std::thread(body).join();
#endif
}

std::int64_t pixelSum() {
    const auto& pixels = testing::recording().pixels;
    return std::accumulate(pixels.begin(), pixels.end(), std::int64_t{0});
}

TEST(X87Precision, At53BitsSphere640sTiePixelIsTwelve) {
    if (ownExtended) GTEST_SKIP() << "the build's own arithmetic does not use the x87";
    std::int16_t tiePixel = 0;
    onThreadAt53Bits([&tiePixel] {
        LensTables tables{};
        buildLensTables(sphere640Profile, tables);
        testing::resetRecording(sphere640Profile.screenWidth, sphere640Profile.screenHeight);
        renderScene(sphere640Profile, tables);
        tiePixel = testing::pixelAt(232, 224);
    });
    EXPECT_EQ(tiePixel, 12) << "the fault this guards against is not seen here";
}

TEST(X87Precision, TheProgramOnAThreadAt53BitsDrawsTheExactPicture) {
    if (ownExtended) GTEST_SKIP() << "the build's own arithmetic does not use the x87";
    std::int16_t status = -1;
    std::uint16_t wordAfter = 0;
    onThreadAt53Bits([&] {
        testing::resetRecording(sphere640Profile.screenWidth, sphere640Profile.screenHeight);
        status = runProgram(sphere640Profile);
        wordAfter = x87ControlWord();
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(wordAfter & x87PrecisionField, x87FullPrecision);
    EXPECT_EQ(wordAfter & ~x87PrecisionField, controlWordAt53Bits & ~x87PrecisionField)
        << "the rounding mode and the exception masks stay as they were";
    EXPECT_EQ(testing::pixelAt(232, 224), 11);
    EXPECT_EQ(pixelSum(), 2'596'962);
}

}  // namespace
}  // namespace sphere
