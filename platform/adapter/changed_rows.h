#pragma once
// Which rows of a screen changed since a display last showed them: one span from the first
// changed row to the last, which each row marked widens. A display copies that span alone, so
// the span may take in rows between that did not change, but never leaves out one that did.
#include <algorithm>

namespace sphere::vga {

struct ChangedRows {
    // Rows first … end − 1, none where first ≥ end: zero bytes hold no row, as an adapter's
    // zero-filled memory needs (see Adapter).
    int first = 0;
    int end = 0;

    constexpr bool empty() const { return first >= end; }
    constexpr int last() const { return end - 1; }

    // Stores only what widens: marking the same row pixel after pixel leaves memory alone.
    constexpr void mark(int row) {
        // a row within the span, the usual case, is tested first: one test a pixel
        if (row >= first && row < end) return;
        if (empty()) {
            first = row;
            end = row + 1;
            return;
        }
        if (row < first) first = row;
        if (row >= end) end = row + 1;
    }

    // Every row of a screen height rows high; none for a height of 0 (text mode).
    constexpr void markAll(int height) {
        first = 0;
        end = height;
    }

    // Forgets the rows from height on: those a screen height rows high does not have.
    constexpr void keepBelow(int height) { end = std::min(end, height); }

    constexpr void clear() { *this = ChangedRows{}; }
};

}  // namespace sphere::vga
