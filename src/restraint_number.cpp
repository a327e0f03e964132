// SPDX-License-Identifier: MIT
// A distance or tolerance's texts: as printf's "%f" writes it, and in its fewest digits.
#include "restraint_number.hpp"

#include <algorithm> // std::copy, std::max
#include <charconv>  // std::to_chars
#include <cstdlib>   // std::abs
#include <cstring>   // std::memchr, std::memcpy

namespace fenu {

char* write_fixed(char* p, double value) {
    return std::to_chars(p, p + max_fixed_size, value, std::chars_format::fixed, 6).ptr;
}

void make_text(restraint_number& number) {
    char text[max_fixed_size];
    const char* end = write_fixed(text, number.value);
    const auto size = static_cast<std::size_t>(end - text);
    number.text_size = 0;
    // 1234567890.5 needs 17 characters, so its text_size stays 0 and write_number formats it anew.
    if (size > short_number_size) return;
    std::memcpy(number.text, text, size);
    number.text_size = static_cast<unsigned char>(size);
}

char* write_shortest(char* p, const restraint_number& number, shortest_form form) {
    // performance-critical (bench/README.md): the usual number's "%f" text, made where it was
    // read, is its millionths; without its trailing zeros it is the shortest fixed text, and the
    // shortest of all unless scientific notation is shorter still.
    if (number.exact && number.value > 0 && number.text_size != 0) {
        std::memcpy(p, number.text, short_number_size);
        std::size_t size = number.text_size;
        while (p[size - 1] == '0') --size;
        if (p[size - 1] == '.') --size;
        if (form == shortest_form::fixed) return p + size;
        const void* point = std::memchr(p, '.', size);
        const std::size_t point_at =
            point != nullptr ? static_cast<std::size_t>(static_cast<const char*>(point) - p) : size;
        std::size_t kept = 0; // significant digits, for the scientific text's size
        if (p[0] != '0') {
            kept = size - (point != nullptr);
            if (point == nullptr)
                for (std::size_t i = size; i > 1 && p[i - 1] == '0'; --i) --kept;
        } else {
            std::size_t first = point_at + 1;
            while (first < size && p[first] == '0') ++first;
            kept = size - first;
        }
        // d.ddde-XX: the exponents of these numbers have two digits.
        if (size <= kept + (kept > 1) + 4) return p + size;
    }
    if (!number.exact || number.value <= 0) {
        return form == shortest_form::fixed
                   ? std::to_chars(p, p + max_fixed_size, number.value, std::chars_format::fixed)
                         .ptr
                   : std::to_chars(p, p + max_fixed_size, number.value).ptr;
    }
    // The value is its millionths: at most ten significant digits, whose shortest text is the
    // number's own decimal digits, for no shorter text of fifteen digits or fewer reads back as
    // the same double.
    char digits[24];
    char* end = std::to_chars(digits, digits + sizeof digits, number.millionths).ptr;
    const auto size = static_cast<int>(end - digits);
    while (end[-1] == '0') --end; // the value is above zero: some digit is not
    const auto kept = static_cast<int>(end - digits);
    const int exponent = size - 7; // of the first digit: d.ddd x 10^exponent
    // The fixed text: the digits before the point, padded with zeros, then those after it; or
    // "0.", zeros and the digits.
    const int fixed_size = exponent >= 0 ? std::max(kept, exponent + 1) + (kept > exponent + 1)
                                         : 2 + (-exponent - 1) + kept;
    const int exponent_digits = std::abs(exponent) >= 100 ? 3 : 2;
    const int scientific_size = kept + (kept > 1) + 2 + exponent_digits;
    if (form == shortest_form::fixed || fixed_size <= scientific_size) {
        if (exponent >= 0) {
            for (int i = 0; i <= exponent; ++i) *p++ = i < kept ? digits[i] : '0';
            if (kept > exponent + 1) {
                *p++ = '.';
                for (int i = exponent + 1; i < kept; ++i) *p++ = digits[i];
            }
        } else {
            *p++ = '0';
            *p++ = '.';
            for (int i = 0; i < -exponent - 1; ++i) *p++ = '0';
            p = std::copy(digits, end, p);
        }
        return p;
    }
    *p++ = digits[0];
    if (kept > 1) {
        *p++ = '.';
        p = std::copy(digits + 1, end, p);
    }
    *p++ = 'e';
    *p++ = exponent < 0 ? '-' : '+';
    const int magnitude = std::abs(exponent);
    if (magnitude >= 100) *p++ = static_cast<char>('0' + magnitude / 100);
    *p++ = static_cast<char>('0' + magnitude / 10 % 10);
    *p++ = static_cast<char>('0' + magnitude % 10);
    return p;
}

} // namespace fenu
