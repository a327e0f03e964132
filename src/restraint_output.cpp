#include "restraint_output.hpp"

#include <charconv> // std::to_chars
#include <cmath>    // std::fabs
#include <cstdint>  // std::uint64_t
#include <cstring>  // std::memcpy

namespace fenu {

namespace {

// Large blocks for the stream; a line is far smaller.
constexpr std::size_t buffer_size = std::size_t{64} * 1024;

// "00" to "99", for writing decimal digits two at a time.
constexpr char digit_pairs[] = "00010203040506070809101112131415161718192021222324252627282930"
                               "31323334353637383940414243444546474849505152535455565758596061"
                               "6263646566676869707172737475767778798081828384858687888990919293"
                               "949596979899";

} // namespace

output_buffer::output_buffer(std::ostream& stream)
    : out(stream), data(buffer_size), numbers(std::size_t{1} << written_number_bits) {}

output_buffer::~output_buffer() {
    try {
        flush(*this);
    } catch (...) {
        // A stream buffer that throws on a write: the lines are lost, and the stream says so.
        out.setstate(std::ios::badbit);
    }
}

void flush(output_buffer& buffer) {
    auto n = static_cast<std::streamsize>(buffer.size);
    if (buffer.out.rdbuf()->sputn(buffer.data.data(), n) != n)
        buffer.out.setstate(std::ios::badbit);
    buffer.size = 0;
}

char* start_line(output_buffer& buffer, std::size_t size) {
    if (buffer.data.size() - buffer.size < size) {
        flush(buffer);
        if (size > buffer.data.size()) buffer.data.resize(size);
    }
    return buffer.data.data() + buffer.size;
}

char* write_fixed(char* p, double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const bool negative = bits >> 63;
    const auto biased_exponent = static_cast<int>((bits >> 52) & 0x7ff);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    if (biased_exponent == 0x7ff || std::fabs(value) >= 4294967296.0) {
        // Rare: the largest finite double takes 309 digits before the point.
        return std::to_chars(p, p + max_fixed_size, value, std::chars_format::fixed, 6).ptr;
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
    if (negative) *p++ = '-'; // printf keeps the sign of -0.0 and of what rounds to zero
    p = std::to_chars(p, p + 24, millionths / 1000000).ptr;
    *p++ = '.';
    // Six digits after the point, two at a time.
    auto part = static_cast<std::size_t>(millionths % 1000000);
    for (char* digit = p + 4; digit >= p; digit -= 2, part /= 100) {
        digit[0] = digit_pairs[2 * (part % 100)];
        digit[1] = digit_pairs[2 * (part % 100) + 1];
    }
    return p + 6;
}

char* write_integer(char* p, std::int64_t value, int min_digits) {
    // The magnitude of INT64_MIN fits an unsigned 64-bit integer, and has 19 digits.
    std::uint64_t magnitude =
        value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    int count = 1;
    for (std::uint64_t bound = 10; magnitude >= bound && count < 19; bound *= 10) ++count;
    if (value < 0) *p++ = '-';
    for (int zeros = count; zeros < min_digits; ++zeros) *p++ = '0';
    // Digits two at a time from the last, each written where it stays.
    char* const end = p + count;
    char* digit = end;
    for (; magnitude >= 100; magnitude /= 100) {
        digit -= 2;
        std::memcpy(digit, digit_pairs + 2 * (magnitude % 100), 2);
    }
    if (magnitude >= 10)
        std::memcpy(digit - 2, digit_pairs + 2 * magnitude, 2);
    else
        digit[-1] = static_cast<char>('0' + magnitude);
    return end;
}

} // namespace fenu
