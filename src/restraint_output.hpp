// Writes the pieces of output lines shared by both converters: numbers as printf writes them.
#pragma once

#include <cstdint>     // std::int64_t
#include <ostream>     // std::ostream
#include <string>      // std::string
#include <string_view> // std::string_view

namespace fenu {

/// Appends `value` as printf's "%f" writes it: fixed notation, six digits after the point,
/// correctly rounded from the exact binary value (so -0.0 gives "-0.000000").
void append_fixed(std::string& line, double value);

/// Appends `value` in decimal, padded with leading zeros to at least `min_digits` digits, as
/// printf's "%0*d" writes it.
void append_integer(std::string& line, std::int64_t value, int min_digits = 1);

/// Writes `text` to `out`. A short write (a full disk) sets `out`'s badbit, so that the check
/// made when the output is closed cannot miss it.
void write_text(std::ostream& out, std::string_view text);

} // namespace fenu
