#include "restraint_output.hpp"

#include <charconv> // std::to_chars

namespace fenu {

void append_fixed(std::string& line, double value) {
    // The largest finite double takes 309 digits before the point.
    char buf[400];
    auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
    line.append(buf, static_cast<std::size_t>(result.ptr - buf));
}

void append_integer(std::string& line, std::int64_t value, int min_digits) {
    char buf[24];
    auto result = std::to_chars(buf, buf + sizeof buf, value);
    const char* digits = value < 0 ? buf + 1 : buf;
    if (value < 0) line += '-';
    for (auto n = result.ptr - digits; n < min_digits; ++n) line += '0';
    line.append(digits, static_cast<std::size_t>(result.ptr - digits));
}

void write_text(std::ostream& out, std::string_view text) {
    auto size = static_cast<std::streamsize>(text.size());
    if (out.rdbuf()->sputn(text.data(), size) != size) out.setstate(std::ios::badbit);
}

} // namespace fenu
