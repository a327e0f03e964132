// SPDX-License-Identifier: MIT
// A distance or a tolerance as the reader hands it to the writers of every output form, and
// its text as printf's "%f" writes it.
#pragma once

#include <cstddef>     // std::size_t
#include <cstdint>     // std::uint64_t
#include <cstring>     // std::memcpy
#include <string_view> // std::string_view

namespace fenu {

/// The most that `write_fixed` and `write_integer` write: the largest finite double has 309
/// digits before the point, and a 64-bit integer 19 digits and a sign.
constexpr std::size_t max_fixed_size = 1 + 309 + 1 + 6;
constexpr std::size_t max_integer_size = 1 + 19;

/// The room for a number's text that a `restraint_number` holds: 9 digits, a point and 6 digits
/// take 16, and the longest distances and tolerances of the usual forms fit it.
constexpr std::size_t short_number_size = 16;

/// A distance or a tolerance as read. A number whose text is its digits times 10^k, k from -6 to
/// 0 (1.520, 15e-1, 7), below 2^32 in size, is also held as its exact count of millionths: the
/// digits that printf's "%f" writes for its value, since the value lies within half a unit of
/// the last place of them.
struct restraint_number {
    double value = 0;
    bool exact = false;           ///< `millionths` holds the number
    std::uint64_t millionths = 0; ///< of its size; the sign is that of `value`
    /// The number as "%f" writes it, made once where it is read, when it is short: then one copy
    /// of fixed size writes it. 0 when the number is longer, or not made.
    unsigned char text_size = 0;
    char text[short_number_size] = {};
};

/// Writes `value` at `p` as printf's "%f" writes it: fixed notation, six digits after the
/// point, correctly rounded from the exact binary value (so -0.0 gives "-0.000000"). Returns
/// the end: at most max_fixed_size characters.
char* write_fixed(char* p, double value);

/// Sets the text of `number` from its value, where it is short, as `write_fixed` writes it.
void make_text(restraint_number& number);

/// Writes `number` at `p` as printf's "%f" writes its value, and returns the end: at most
/// max_fixed_size characters, for which `p` needs room.
inline char* write_number(char* p, const restraint_number& number) {
    // performance-critical (bench/README.md): the text made where the number was read, in one
    // copy of fixed size, with no call.
    if (number.text_size == 0) return write_fixed(p, number.value);
    std::memcpy(p, number.text, short_number_size);
    return p + number.text_size;
}

/// How `write_shortest` writes a number: as std::to_chars writes it with no format, fixed or
/// scientific notation whichever is shorter (fixed where they tie), or always in fixed notation.
enum class shortest_form : unsigned char { general, fixed };

/// Writes `number` at `p` in the fewest digits that read back as its value, exactly as
/// std::to_chars writes its value in `form`, and returns the end: at most max_fixed_size
/// characters. A number held as millionths is written from them, with no search for digits.
char* write_shortest(char* p, const restraint_number& number, shortest_form form);

/// True when `a` and `b` are written alike by `write_number`: a restraint on a pair with the
/// same distance and tolerance as the one before it repeats it, and one with other values is a
/// restraint of its own.
inline bool same_as_written(const restraint_number& a, const restraint_number& b) {
    // performance-critical: a run repeats its numbers as typed, whose values are then equal.
    if (a.value == b.value) return true;
    // Values that differ give other digits where both are held as millionths.
    if (a.exact && b.exact) return false;
    if (a.text_size != 0 && b.text_size != 0)
        return std::string_view(a.text, a.text_size) == std::string_view(b.text, b.text_size);
    char a_text[max_fixed_size], b_text[max_fixed_size];
    const char* a_end = write_number(a_text, a);
    const char* b_end = write_number(b_text, b);
    return std::string_view(a_text, static_cast<std::size_t>(a_end - a_text)) ==
           std::string_view(b_text, static_cast<std::size_t>(b_end - b_text));
}

} // namespace fenu
