// The type-ahead: codes come out in the order pressed; what a window or a page holds is
// bounded, so a key held down or a flood of events while a slow row is drawn cannot grow it
// without end, and a key script keeps every code it names.
#include "platform/type_ahead.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace sphere {
namespace {

std::vector<std::uint8_t> pushedAndRead(std::size_t limit, std::size_t pressed) {
    TypeAhead typeAhead(limit);
    for (std::size_t i = 0; i < pressed; ++i) typeAhead.push(static_cast<std::uint8_t>(i));
    std::vector<std::uint8_t> read;
    while (!typeAhead.empty()) read.push_back(typeAhead.pop());
    return read;
}

TEST(TypeAhead, KeepsTheFirstCodesUpToItsLimitInOrder) {
    for (std::size_t pressed = 0; pressed <= 2 * TypeAhead::typedLimit + 1; ++pressed) {
        SCOPED_TRACE(pressed);
        const std::vector<std::uint8_t> read = pushedAndRead(TypeAhead::typedLimit, pressed);
        const std::size_t kept = std::min(pressed, TypeAhead::typedLimit);
        ASSERT_EQ(read.size(), kept);
        for (std::size_t i = 0; i < kept; ++i) EXPECT_EQ(read[i], i);
    }
}

TEST(TypeAhead, AKeyScriptKeepsEveryCode) {
    const std::size_t pressed = 4 * TypeAhead::typedLimit;
    const std::vector<std::uint8_t> read = pushedAndRead(TypeAhead::noLimit, pressed);
    ASSERT_EQ(read.size(), pressed);
    for (std::size_t i = 0; i < pressed; ++i) EXPECT_EQ(read[i], i);
}

TEST(TypeAhead, ReadingMakesRoomAgain) {
    TypeAhead typeAhead(TypeAhead::typedLimit);
    for (std::size_t i = 0; i < TypeAhead::typedLimit + 5; ++i) typeAhead.push('a');
    EXPECT_EQ(typeAhead.pop(), 'a');
    typeAhead.push('b');  // the one place read is free again
    typeAhead.push('c');  // full once more: dropped
    std::vector<std::uint8_t> rest;
    while (!typeAhead.empty()) rest.push_back(typeAhead.pop());
    ASSERT_EQ(rest.size(), TypeAhead::typedLimit);
    EXPECT_EQ(rest.back(), 'b');
}

}  // namespace
}  // namespace sphere
