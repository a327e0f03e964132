#include "restraint_number.hpp"

#include <charconv> // std::to_chars
#include <cmath>    // std::signbit
#include <cstdint>  // std::uint32_t

namespace fenu {

char* write_fixed(char* p, double value) {
    return std::to_chars(p, p + max_fixed_size, value, std::chars_format::fixed, 6).ptr;
}

char* write_number(char* p, const restraint_number& number) {
    // performance-critical (bench/README.md): the digits of a number held as millionths,
    // written from them, with no conversion from binary.
    if (!number.exact) return write_fixed(p, number.value);
    if (std::signbit(number.value)) *p++ = '-'; // as printf does, for -0.00 too
    p = std::to_chars(p, p + max_integer_size, number.millionths / 1000000).ptr;
    // The six digits after the point: those of a million more, whose leading 1 becomes the point.
    char* const point = p;
    p = std::to_chars(p, p + 7, static_cast<std::uint32_t>(number.millionths % 1000000 + 1000000))
            .ptr;
    *point = '.';
    return p;
}

} // namespace fenu
