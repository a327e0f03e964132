// SPDX-License-Identifier: MIT
// The C locale's character rules, whatever the user's locale: what scanf skips and reads as
// digits, and the letters' cases.
#pragma once

#include <string_view> // std::string_view

namespace fenu {

/// White space as the C locale's isspace sees it, which is what scanf skips before a number.
inline bool is_c_space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

/// A blank as the C locale's isblank sees it: a space or a tab, what may stand before a line's
/// first word.
inline bool is_c_blank(char c) {
    return c == ' ' || c == '\t';
}

/// `text` without the spaces and tabs at its start.
inline std::string_view without_leading_blanks(std::string_view text) {
    while (!text.empty() && is_c_blank(text.front())) text.remove_prefix(1);
    return text;
}

/// `text` without the spaces and tabs at its end.
inline std::string_view without_trailing_blanks(std::string_view text) {
    while (!text.empty() && is_c_blank(text.back())) text.remove_suffix(1);
    return text;
}

/// `text` without the spaces and tabs at either end.
inline std::string_view trimmed(std::string_view text) {
    return without_trailing_blanks(without_leading_blanks(text));
}

/// A decimal digit, 0 to 9, in any locale.
inline bool is_digit(char c) {
    return static_cast<unsigned char>(c - '0') <= 9;
}

/// A letter A to Z or a to z, in any locale.
inline bool is_c_letter(char c) {
    // Setting the bit that tells a lower-case letter from its upper case makes no other
    // character a letter.
    return static_cast<unsigned char>((c | 0x20) - 'a') < 26;
}

/// `c` in upper case if it is a letter a to z, else `c`.
inline char c_upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

/// `c` in lower case if it is a letter A to Z, else `c`.
inline char c_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace fenu
