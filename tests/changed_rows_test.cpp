/*
 * Runs a table of small scripts on a fresh ChangedRows and compares the span it ends with. The
 * class keeps one span, not a set of rows, so unmarked rows between two marks count as changed.
 */
#include "platform/adapter/changed_rows.h"

#include <gtest/gtest.h>

namespace sphere::vga {
namespace {

// One script and the span it should leave; the lambdas capture nothing, so they convert to plain
// function pointers.
struct RowsCase {
    const char* what;
    void (*change)(ChangedRows& rows);
    bool empty;
    int first, last;  // when not empty
};

// Two cases show how the span is cut: markAll(200) after row 300 replaces the span, giving 0 to
// 199, and keepBelow(200) on 150 to 300 ends at 199, though that row was never marked itself.
TEST(ChangedRows, SpanFromTheFirstChangedRowToTheLast) {
    // clang-format off
    const RowsCase cases[] = {
        {"nothing marked", [](ChangedRows&) {}, true, 0, 0},
        {"row 0 alone", [](ChangedRows& r) { r.mark(0); }, false, 0, 0},
        {"one row", [](ChangedRows& r) { r.mark(5); }, false, 5, 5},
        {"rows out of order", [](ChangedRows& r) { r.mark(7); r.mark(3); r.mark(5); }, false, 3, 7},
        {"a row twice", [](ChangedRows& r) { r.mark(9); r.mark(9); }, false, 9, 9},
        {"every row", [](ChangedRows& r) { r.markAll(480); }, false, 0, 479},
        {"every row of text mode", [](ChangedRows& r) { r.markAll(0); }, true, 0, 0},
        {"a row, then every row", [](ChangedRows& r) { r.mark(300); r.markAll(200); }, false, 0, 199},
        {"cleared", [](ChangedRows& r) { r.mark(2); r.mark(8); r.clear(); }, true, 0, 0},
        {"cleared, then one row", [](ChangedRows& r) { r.mark(2); r.clear(); r.mark(9); }, false, 9, 9},
        {"kept below the height", [](ChangedRows& r) { r.mark(150); r.mark(300); r.keepBelow(200); }, false, 150, 199},
        {"all beyond the height", [](ChangedRows& r) { r.mark(300); r.mark(250); r.keepBelow(200); }, true, 0, 0},
        {"within the height", [](ChangedRows& r) { r.mark(20); r.mark(10); r.keepBelow(200); }, false, 10, 20},
    };
    // clang-format on
    for (const RowsCase& test : cases) {
        SCOPED_TRACE(test.what);
        ChangedRows rows;
        test.change(rows);
        EXPECT_EQ(rows.empty(), test.empty);
        // An empty span has no meaningful ends; a wrong emptiness has already been reported above.
        if (!test.empty && !rows.empty()) {
            EXPECT_EQ(rows.first, test.first);
            EXPECT_EQ(rows.last(), test.last);
        }
    }
}

}  // namespace
}  // namespace sphere::vga
