// The few library functions that the compiler's code for the DOS programs may call. There is
// no C library here, and the host's libgcc is 32-bit code, which does not run in real mode.
#include <cstddef>
#include <cstdint>

extern "C" {

void* memcpy(void* destination, const void* source, std::size_t count) {
    auto* to = static_cast<unsigned char*>(destination);
    const auto* from = static_cast<const unsigned char*>(source);
    while (count-- > 0) *to++ = *from++;
    return destination;
}

void* memmove(void* destination, const void* source, std::size_t count) {
    auto* to = static_cast<unsigned char*>(destination);
    const auto* from = static_cast<const unsigned char*>(source);
    if (to < from) {
        while (count-- > 0) *to++ = *from++;
    } else {
        while (count-- > 0) to[count] = from[count];
    }
    return destination;
}

void* memset(void* destination, int value, std::size_t count) {
    auto* to = static_cast<unsigned char*>(destination);
    while (count-- > 0) *to++ = static_cast<unsigned char>(value);
    return destination;
}

int memcmp(const void* left, const void* right, std::size_t count) {
    const auto* a = static_cast<const unsigned char*>(left);
    const auto* b = static_cast<const unsigned char*>(right);
    for (; count > 0; --count, ++a, ++b) {
        if (*a != *b) return *a < *b ? -1 : 1;
    }
    return 0;
}

// The binary64 square root, correctly rounded: the x87 takes it with its precision control set
// to a 53-bit significand, so that the root is rounded once, straight to binary64.
double sqrt(double value) {
    std::uint16_t saved = 0;
    asm volatile("fnstcw %0" : "=m"(saved));
    const std::uint16_t doublePrecision = static_cast<std::uint16_t>((saved & ~0x0300) | 0x0200);
    double root = 0;
    asm volatile("fldcw %2\n\tfsqrt\n\tfldcw %3"
                 : "=t"(root)
                 : "0"(value), "m"(doublePrecision), "m"(saved));
    return root;
}

}  // extern "C"
