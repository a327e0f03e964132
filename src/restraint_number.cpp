/*
 * Formats values with six decimals through to_chars, and keeps the text inside the number when it
 * fits.
 */
#include "restraint_number.hpp"

#include <charconv> // std::to_chars
#include <cstring>  // std::memcpy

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

} // namespace fenu
