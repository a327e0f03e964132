#include "restraint_output.hpp"

#include <algorithm> // std::max
#include <charconv>  // std::to_chars
#include <cmath>     // std::fabs
#include <cstdint>   // std::uint64_t
#include <cstring>   // std::memcpy

namespace fenu {

namespace {

// Large blocks for the stream; a line is far smaller.
constexpr std::size_t buffer_size = std::size_t{64} * 1024;

// Makes room for `n` more bytes, flushing if need be, and returns where they go.
char* room(output_buffer& buffer, std::size_t n) {
    if (buffer.data.size() - buffer.size < n) flush(buffer);
    return buffer.data.data() + buffer.size;
}

void write_block(std::ostream& out, const char* text, std::size_t size) {
    auto n = static_cast<std::streamsize>(size);
    if (out.rdbuf()->sputn(text, n) != n) out.setstate(std::ios::badbit);
}

} // namespace

output_buffer::output_buffer(std::ostream& stream) : out(stream), data(buffer_size) {}

output_buffer::~output_buffer() {
    try {
        flush(*this);
    } catch (...) {
        // A stream buffer that throws on a write: the lines are lost, and the stream says so.
        out.setstate(std::ios::badbit);
    }
}

void flush(output_buffer& buffer) {
    write_block(buffer.out, buffer.data.data(), buffer.size);
    buffer.size = 0;
}

void put_text_flushing(output_buffer& buffer, std::string_view text) {
    flush(buffer);
    if (text.size() > buffer.data.size()) return write_block(buffer.out, text.data(), text.size());
    std::memcpy(buffer.data.data(), text.data(), text.size());
    buffer.size = text.size();
}

void put_fixed(output_buffer& buffer, double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const bool negative = bits >> 63;
    const auto biased_exponent = static_cast<int>((bits >> 52) & 0x7ff);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    if (biased_exponent == 0x7ff || std::fabs(value) >= 4294967296.0) {
        // Rare: the largest finite double takes 309 digits before the point.
        char* p = room(buffer, 400);
        p = std::to_chars(p, p + 400, value, std::chars_format::fixed, 6).ptr;
        buffer.size = static_cast<std::size_t>(p - buffer.data.data());
        return;
    }
    // |value| = m * 2^-shift exactly, with shift > 20 below 2^32. Round m * 10^6 * 2^-shift to
    // the nearest integer, ties to even, as printf does with the exact binary value.
    const std::uint64_t m = biased_exponent ? fraction | std::uint64_t{1} << 52 : fraction;
    const int shift = biased_exponent ? 1075 - biased_exponent : 1074;
    __extension__ using uint128 = unsigned __int128;
    const uint128 scaled = uint128{m} * 1000000;
    std::uint64_t millionths = 0;
    if (shift < 128) {
        millionths = static_cast<std::uint64_t>(scaled >> shift);
        const uint128 rest = scaled & ((uint128{1} << shift) - 1);
        const uint128 half = uint128{1} << (shift - 1);
        if (rest > half || (rest == half && (millionths & 1))) ++millionths;
    }
    char* p = room(buffer, 32);
    if (negative) *p++ = '-'; // printf keeps the sign of -0.0 and of what rounds to zero
    p = std::to_chars(p, p + 24, millionths / 1000000).ptr;
    *p++ = '.';
    std::uint64_t part = millionths % 1000000;
    for (char* digit = p + 5; digit >= p; --digit, part /= 10)
        *digit = static_cast<char>('0' + part % 10);
    buffer.size = static_cast<std::size_t>(p + 6 - buffer.data.data());
}

void put_integer(output_buffer& buffer, std::int64_t value, int min_digits) {
    // Digits from the last, into the end of a scratch array; the magnitude of INT64_MIN fits
    // an unsigned 64-bit integer.
    std::uint64_t magnitude =
        value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    char digits[20];
    char* first = digits + sizeof digits;
    do {
        *--first = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    auto count = static_cast<int>(digits + sizeof digits - first);
    char* p = room(buffer, sizeof digits + 1 + static_cast<std::size_t>(std::max(min_digits, 0)));
    if (value < 0) *p++ = '-';
    for (; count < min_digits; ++count) *p++ = '0';
    while (first != digits + sizeof digits) *p++ = *first++;
    buffer.size = static_cast<std::size_t>(p - buffer.data.data());
}

} // namespace fenu
