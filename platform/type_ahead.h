#pragma once
// A backend's type-ahead buffer: the DOS character codes of keys pressed and not yet read, in
// the order pressed. Ctrl-C as the next code is a break, as DOS's default break handling treats
// it: found by keyAvailable, it ends the process at once with breakStatus.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>

#include "platform/console.h"
#include "platform/keyboard/pc_keyboard.h"
#include "platform/process_status.h"

namespace sphere {

class TypeAhead {
public:
    // What a window or a page holds: codes typed beyond it, before any is read, are dropped
    // (the BIOS buffer takes 15 keys).
    static constexpr std::size_t typedLimit = 32;
    // A key script's codes are all kept: the script says which keys the program gets.
    static constexpr std::size_t noLimit = std::numeric_limits<std::size_t>::max();

    explicit TypeAhead(std::size_t limit) : limit(limit) {}

    // Dropped when the buffer is full.
    void push(std::uint8_t code) {
        if (codes.size() < limit) codes.push_back(code);
    }
    bool empty() const { return codes.empty(); }
    // The buffer must not be empty.
    std::uint8_t pop() {
        const std::uint8_t code = codes.front();
        codes.pop_front();
        return code;
    }
    void clear() { codes.clear(); }

    // For keyAvailable: ends the process through terminate when Ctrl-C is the next code to read.
    void endOnBreak() const {
        if (!codes.empty() && codes.front() == pc::ctrlC) terminate(breakStatus);
    }

private:
    std::deque<std::uint8_t> codes;
    std::size_t limit;
};

}  // namespace sphere
