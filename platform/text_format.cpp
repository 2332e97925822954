/*
 * Expands a small format string into a fixed buffer on the stack and passes the result to the
 * backend's standard output. The running length goes through each helper and is checked against
 * the capacity before every write, so text beyond 256 characters is cut off.
 */
#include "platform/text_format.h"

#include "platform/console.h"

namespace sphere {

namespace {

std::size_t appendDecimal(char* out, std::size_t capacity, std::size_t length, int value) {
    char digits[12];
    std::size_t count = 0;
    // work on the negative side, where every int fits
    int rest = value < 0 ? value : -value;
    do {
        // The remainder of a negative number is zero or negative, so subtracting it gives the
        // digit: -42 yields '2', then '4'.
        digits[count++] = static_cast<char>('0' - rest % 10);
        rest /= 10;
    } while (rest != 0);
    if (value < 0 && length < capacity) out[length++] = '-';
    while (count > 0 && length < capacity) out[length++] = digits[--count];
    return length;
}

}  // namespace

std::size_t formatText(char* out, std::size_t capacity, const char* format, std::va_list values) {
    std::size_t length = 0;
    // A '%' before any other character, or at the end, is copied as it stands and takes no
    // argument.
    for (const char* p = format; *p != '\0' && length < capacity; ++p) {
        if (p[0] == '%' && p[1] == 'd') {
            length = appendDecimal(out, capacity, length, va_arg(values, int));
            ++p;
        } else if (p[0] == '%' && p[1] == '%') {
            out[length++] = '%';
            ++p;
        } else {
            out[length++] = *p;
        }
    }
    return length;
}

void writeText(const char* format, ...) {
    char text[256];
    std::va_list values;
    va_start(values, format);
    const std::size_t length = formatText(text, sizeof text, format, values);
    va_end(values);
    writeStandardOutput(text, length);
}

}  // namespace sphere
