// SPDX-License-Identifier: MIT
// Reads a directive's distance and tolerance as glibc's sscanf reads them, on every system.
#include "number_input.hpp"

#include "scan_rules.hpp"

#include <array>        // std::array
#include <cfloat>       // FLT_EVAL_METHOD
#include <charconv>     // std::from_chars
#include <cmath>        // std::isfinite
#include <cstddef>      // std::ptrdiff_t
#include <cstdint>      // std::int64_t, std::uint64_t
#include <cstdlib>      // std::strtod
#include <cstring>      // std::memcpy
#include <string>       // std::string
#include <system_error> // std::errc

namespace fenu {

namespace {

bool is_hex_digit(char c) {
    return is_digit(c) || (c_lower(c) >= 'a' && c_lower(c) <= 'f');
}

// Millionths in a unit of 10^k, by 6 + k, for k from -6 to 0.
constexpr std::uint64_t millionths_per_unit[] = {1, 10, 100, 1000, 10000, 100000, 1000000};

#if FLT_EVAL_METHOD == 0
// The powers of ten that are exact doubles.
constexpr double powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                    1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                    1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
#endif

// What scanf takes of one number, and what strtod reads of that.
struct scanned_real {
    const char* end = nullptr;       ///< one past what scanf takes; null when it takes none
    const char* mantissa = nullptr;  ///< the digits, after the sign (and the 0x of hex)
    const char* valid_end = nullptr; ///< one past what strtod reads
    bool negative = false;
    bool hex = false;
    bool any_digit = false;   ///< strtod reads digits, not only the 0 of a bare 0x.
    std::uint64_t digits = 0; ///< the first 19 digits, for a decimal
    int digit_count = 0;      ///< digits read, leading zeros included
    int scale = 0;            ///< digits after the point
    int exponent = 0;         ///< as written, capped far beyond any double's
};

// Scans one number at `p` as glibc's scanf scans "%lf", after optional white space, up to
// `limit`.
scanned_real scan_real(const char* p, const char* const limit) {
    scanned_real s;
    while (p != limit && is_c_space(*p)) ++p;
    if (p == limit) return s;
    s.negative = *p == '-';
    if (*p == '+' || *p == '-') {
        if (++p == limit) return s;
    }
    if (*p == '0' && p + 1 != limit && c_lower(p[1]) == 'x') {
        s.hex = true;
        p += 2;
    }
    s.mantissa = p;
    // The digits before the point and after it, each a loop of its own, for the usual number.
    // In locals, not in `s`: the compiler must take each character read for a possible change to
    // what `s` holds, and would store and load it again at each digit.
    std::uint64_t digits = 0;
    int count = 0;
    auto take_digits = [&] {
        const char* q = p;
        const char* first = q;
        if (s.hex) {
            while (q != limit && is_hex_digit(*q)) ++q;
            count += static_cast<int>(q - first);
        } else {
            for (; q != limit && is_digit(*q); ++q)
                if (count++ < 19) digits = digits * 10 + unsigned(*q - '0');
        }
        p = q;
        return static_cast<int>(q - first);
    };
    s.any_digit = take_digits() != 0;
    const bool point = p != limit && *p == '.';
    if (point) {
        ++p;
        s.scale = take_digits();
        s.any_digit = s.any_digit || s.scale != 0;
    }
    s.digits = digits;
    s.digit_count = count;
    if (!s.any_digit) {
        // "0x" alone is refused; "0x." is taken, and strtod reads its 0. A point alone is no
        // number.
        if (s.hex && point) {
            s.end = s.valid_end = p;
            s.mantissa = nullptr;
        }
        return s;
    }
    s.valid_end = p;
    // An exponent: scanf takes its letter and sign even without digits after them, which
    // strtod then leaves.
    if (p != limit && c_lower(*p) == (s.hex ? 'p' : 'e')) {
        ++p;
        const bool negative_exponent = p != limit && *p == '-';
        if (p != limit && (*p == '+' || *p == '-')) ++p;
        const char* exponent_digits = p;
        for (; p != limit && is_digit(*p); ++p)
            if (s.exponent < 100000) s.exponent = s.exponent * 10 + (*p - '0');
        if (negative_exponent) s.exponent = -s.exponent;
        if (p != exponent_digits)
            s.valid_end = p;
        else
            s.exponent = 0;
    }
    s.end = p;
    return s;
}

#if FLT_EVAL_METHOD == 0

// Where the first digit of `s` that is not 0 stands, in digits (bits for a hex) from the point,
// with the exponent: above 0 for a number too large for any double, below for one too small.
// Only for a number from_chars finds out of range, at one end or the other.
int place_of_first_digit(const scanned_real& s) {
    int place = 0;
    bool point = false, nonzero = false;
    for (const char* p = s.mantissa; p != s.valid_end && c_lower(*p) != (s.hex ? 'p' : 'e'); ++p) {
        if (*p == '.') {
            point = true;
            continue;
        }
        nonzero = nonzero || *p != '0';
        if (nonzero && !point) place += s.hex ? 4 : 1;
        if (!nonzero && point) place -= s.hex ? 4 : 1;
    }
    return place + s.exponent;
}

#endif

// What strtod gives for the number that `s` scanned, correctly rounded, into `number`; false
// when that is not finite.
bool value_of(const scanned_real& s, restraint_number& number) {
    number.exact = false;
    if (!s.any_digit) { // the 0 of a bare 0x.
        number.value = s.negative ? -0.0 : 0.0;
        return true;
    }
    if (!s.hex) {
        const int k = s.exponent - s.scale; // the number is digits * 10^k
        const bool all_digits = s.digit_count <= 19;
        if (all_digits && k >= -6 && k <= 0) {
            // The digits below which the number is below 2^32, for each unit: a table rather
            // than a division, and the product cannot overflow.
            static constexpr auto digits_below = [] {
                std::array<std::uint64_t, 7> limits{};
                for (std::size_t i = 0; i < limits.size(); ++i)
                    limits[i] = (std::uint64_t{1} << 32) * 1000000 / millionths_per_unit[i];
                return limits;
            }();
            const int unit = 6 + k;
            number.exact = s.digits < digits_below[static_cast<std::size_t>(unit)];
            number.millionths = s.digits * millionths_per_unit[unit];
        }
    }
    double value = 0;
#if FLT_EVAL_METHOD == 0
    const auto format = s.hex ? std::chars_format::hex : std::chars_format::general;
    // scan_real takes only what from_chars reads, so the one failure is a number out of range.
    if (std::from_chars(s.mantissa, s.valid_end, value, format).ec ==
        std::errc::result_out_of_range) {
        // Too large, or so small that it rounds to 0, as strtod rounds it: which, the place of
        // the first digit that is not 0 tells.
        if (place_of_first_digit(s) > 0) return false;
        value = 0;
    }
#else
    // libstdc++'s from_chars, like the fast path, rounds twice on x87: the C library's strtod
    // does not.
    value = std::strtod(std::string(s.mantissa - (s.hex ? 2 : 0), s.valid_end).c_str(), nullptr);
#endif
    number.value = s.negative ? -value : value;
    return std::isfinite(number.value);
}

#if FLT_EVAL_METHOD == 0

// Copies `size` bytes, at most 16, from `from` to `to`, reading no byte past them: in two
// copies of fixed size that may overlap, with no call.
void copy_short(char* to, const char* from, std::size_t size) {
    if (size >= 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + size - 8, from + size - 8, 8);
    } else if (size >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + size - 4, from + size - 4, 4);
    } else {
        for (std::size_t i = 0; i < size; ++i) to[i] = from[i];
    }
}

// performance-critical (bench/README.md): reads the usual number at `p`, after spaces, as
// scan_real and value_of read it: up to 9 digits, a point and up to 6 digits, with no sign and
// no exponent (1.520, 12, .5, 7.). Returns where it ends, or null for any other form, which is
// then scanned in full. Its value is its digits over a power of ten, both exact doubles, so one
// division rounds it correctly; and it is below 2^32, so its millionths are exact, and "%f"
// writes its digits as typed, with zeros after them: its text is made from them. The character
// after the text, a line end or a NUL, is none of a number's, so it stops every scan here.
const char* read_plain_number(const char* p, restraint_number& number) {
    while (*p == ' ') ++p;
    std::uint64_t digits = 0;
    auto take_digits = [&] {
        for (;; ++p) {
            const unsigned digit = static_cast<unsigned char>(*p) - unsigned{'0'};
            if (digit > 9) break;
            digits = digits * 10 + digit;
        }
    };
    const char* const whole = p;
    take_digits();
    const std::ptrdiff_t whole_digits = p - whole;
    if (whole_digits > 9) return nullptr; // the digits may have wrapped: they are not used
    std::ptrdiff_t scale = 0;
    if (*p == '.') {
        const char* const fraction = ++p;
        take_digits();
        scale = p - fraction;
        if (scale > 6) return nullptr;
    }
    if (whole_digits + scale == 0) return nullptr;
    // An exponent, or the x of a hexadecimal after a first 0, is for the full scan.
    if (c_lower(*p) == 'e' || (c_lower(*p) == 'x' && p == whole + 1)) return nullptr;
    // Below 2^53, so converted as a signed integer, with no test of the top bit.
    number.value = static_cast<double>(static_cast<std::int64_t>(digits)) / powers_of_ten[scale];
    number.exact = true;
    number.millionths = digits * millionths_per_unit[6 - scale];
    // "%f" writes the number as typed, with one digit at least before the point and none of
    // the zeros before the first, and zeros after it to six decimals.
    if (whole_digits > 1 && *whole == '0') {
        make_text(number);
        return p;
    }
    char* text = number.text;
    std::memcpy(text, "0000000000000000", short_number_size);
    const std::ptrdiff_t before = whole_digits == 0 ? 1 : whole_digits; // ".5" is "0.5"
    copy_short(text + before - whole_digits, whole, static_cast<std::size_t>(p - whole));
    text[before] = '.';
    number.text_size = static_cast<unsigned char>(before + 7);
    return p;
}

#endif

} // namespace

const char* read_distance_and_tolerance(std::string_view text, restraint_number& distance,
                                        restraint_number& tolerance) {
    const char* const limit = text.data() + text.size();
#if FLT_EVAL_METHOD == 0
    if (const char* end = read_plain_number(text.data(), distance)) {
        // What ends the distance is neither a NUL nor the end; the tolerance follows it.
        if (end != limit && *end != '\0') {
            if (const char* atoms = read_plain_number(end + 1, tolerance)) return atoms;
        }
    }
#endif
    scanned_real first = scan_real(text.data(), limit);
    if (first.end == nullptr) return nullptr;
    // Spaces and tabs may stand before the separator, as Crystals' manual writes
    // "1.39 , .01"; after them the tolerance may also follow at once, as in "1.54 0.01". A
    // letter after them is no separator but a word of the atoms.
    const char* separator = first.end;
    while (separator != limit && is_c_blank(*separator)) ++separator;
    const bool after_blanks = separator != first.end;
    scanned_real second;
    if (after_blanks) second = scan_real(separator, limit);
    // A NUL ends the text, as it would end a C string: no number reads past one, and no
    // separator is one.
    if (second.end == nullptr) {
        if (separator == limit || *separator == '\0' || (after_blanks && is_c_letter(*separator)))
            return nullptr;
        second = scan_real(separator + 1, limit);
    }
    if (second.end == nullptr) return nullptr;
    if (!value_of(first, distance) || !value_of(second, tolerance)) return nullptr;
    make_text(distance);
    make_text(tolerance);
    return second.end;
}

const char* end_of_number(std::string_view text) {
    const scanned_real number = scan_real(text.data(), text.data() + text.size());
    restraint_number value;
    return number.end != nullptr && value_of(number, value) ? number.end : nullptr;
}

} // namespace fenu
