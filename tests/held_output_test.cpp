#include "platform/held_output.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace sphere {
namespace {

std::vector<std::string> writesOut;  // each write the held output made, in order

void recordWrite(const char* data, std::size_t length) { writesOut.emplace_back(data, length); }

// Text of the given length whose bytes show where they came from: byte i of all text written.
std::string numbered(std::size_t from, std::size_t length) {
    std::string text;
    for (std::size_t i = from; i < from + length; ++i) text += static_cast<char>('a' + i % 26);
    return text;
}

struct HeldCase {
    const char* what;
    std::vector<std::size_t> writes;       // lengths handed to write, in order
    std::vector<std::size_t> beforeFlush;  // lengths written out before the flush
    std::size_t atFlush;                   // length written out by the flush, 0 for no write
};

TEST(HeldOutput, WritesOutWholeBuffersOf512AndTheRestWhenFlushed) {
    const HeldCase cases[] = {
        {"nothing written", {}, {}, 0},
        {"an empty text", {0}, {}, 0},
        {"less than the buffer", {511}, {}, 511},
        {"exactly the buffer", {512}, {512}, 0},
        {"one byte more than the buffer", {513}, {512}, 1},
        {"texts that together fill it", {300, 212}, {512}, 0},
        {"texts that cross a buffer's end", {300, 300}, {512}, 88},
        {"one text over two buffers", {1100}, {512, 512}, 76},
        {"many small texts", std::vector<std::size_t>(100, 7), {512}, 188},
    };
    for (const HeldCase& c : cases) {
        SCOPED_TRACE(c.what);
        writesOut.clear();
        HeldOutput<recordWrite> output;
        std::string all;
        for (const std::size_t length : c.writes) {
            const std::string text = numbered(all.size(), length);
            output.write(text.data(), text.size());
            all += text;
        }
        std::vector<std::size_t> lengths;
        for (const std::string& w : writesOut) lengths.push_back(w.size());
        EXPECT_EQ(lengths, c.beforeFlush);

        output.flush();
        ASSERT_EQ(writesOut.size(), lengths.size() + (c.atFlush != 0 ? 1 : 0));
        if (c.atFlush != 0) {
            EXPECT_EQ(writesOut.back().size(), c.atFlush);
        }

        std::string outAll;
        for (const std::string& w : writesOut) outAll += w;
        EXPECT_EQ(outAll, all);  // every byte, once, in order

        output.flush();  // nothing left to write
        EXPECT_EQ(writesOut.size(), lengths.size() + (c.atFlush != 0 ? 1 : 0));
    }
}

}  // namespace
}  // namespace sphere
