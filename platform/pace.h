#pragma once
// How fast the emulated PC draws. The programs take no settings; the machine they run on does,
// as an emulator has a speed: SPHERE_PACE, in rows per second, 0 for as fast as it can.
#include <chrono>
#include <cstdint>

namespace sphere {

// Without a setting the whole picture takes this long: slow enough to watch it build up from the
// top and to press a key before it is done, short enough not to wait for it.
inline constexpr double defaultPictureSeconds = 3.0;

// The largest pace a setting may name; above it a row takes less time than the drawing itself,
// so a larger number is full speed, which is what it asks for.
inline constexpr std::int32_t maxRowsPerSecond = 1'000'000;

// Rows per second for a screen of screenRows rows: the setting's whole number from 0 to
// maxRowsPerSecond, full speed for a larger one, or, without a setting or with any other text,
// the default pace. 0 means full speed.
double rowsPerSecond(const char* setting, std::int32_t screenRows);

// When the key test after `rows` rows is due, for a drawing that started at `start` and goes at
// rowsPerSecond (above 0): the rows' whole time from the start, so that a late row is made up for.
inline std::chrono::steady_clock::time_point rowDue(std::chrono::steady_clock::time_point start,
                                                    std::int64_t rows, double rowsPerSecond) {
    return start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                       std::chrono::duration<double>(static_cast<double>(rows) / rowsPerSecond));
}

// The setting of the machine this runs on: SPHERE_PACE, or null where there is none.
const char* paceSetting();

}  // namespace sphere
