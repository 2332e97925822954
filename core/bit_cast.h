#pragma once
// std::bit_cast, and where the standard library lacks it (libc++ before version 14) the
// compiler's built-in that std::bit_cast is made of: the same bits, also in constant
// expressions.
#include <bit>

namespace sphere {

#if defined(__cpp_lib_bit_cast)
using std::bit_cast;
#else
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
    return __builtin_bit_cast(To, from);
}
#endif

}  // namespace sphere
