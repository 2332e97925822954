#include "platform/pace.h"

#include <cstdlib>

namespace sphere {

double rowsPerSecond(const char* setting, std::int32_t screenRows) {
    const double defaultPace = screenRows / defaultPictureSeconds;
    if (setting == nullptr || *setting == '\0') return defaultPace;
    std::int64_t value = 0;
    for (const char* digit = setting; *digit != '\0'; ++digit) {
        if (*digit < '0' || *digit > '9') return defaultPace;
        // beyond the largest pace only the digits still matter: the number asks for full speed
        if (value <= maxRowsPerSecond) value = value * 10 + (*digit - '0');
    }
    return value > maxRowsPerSecond ? 0.0 : static_cast<double>(value);
}

const char* paceSetting() { return std::getenv("SPHERE_PACE"); }

}  // namespace sphere
