// The C library's rules for reading numbers as scanf reads them, shared by the reader of the
// distance field and the reader of atom numbers.
#pragma once

namespace fenu {

/// White space as the C locale's isspace sees it, which is what scanf skips before a number.
inline bool is_c_space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

/// A decimal digit, 0 to 9, in any locale.
inline bool is_digit(char c) {
    return static_cast<unsigned char>(c - '0') <= 9;
}

/// Where std::from_chars must start on the number whose sign, if any, is at `p`: it takes a
/// minus sign but, unlike scanf, no plus sign.
inline const char* skip_plus_sign(const char* p) {
    return *p == '+' ? p + 1 : p;
}

} // namespace fenu
