#include "restraint_input.hpp"

#include "error.hpp"
#include "scan_rules.hpp"

#include <charconv>     // std::from_chars
#include <cmath>        // std::isfinite
#include <cstdint>      // std::uint64_t
#include <cstdio>       // std::sscanf
#include <cstring>      // std::memchr, std::memcpy, std::memmove
#include <string>       // std::to_string
#include <system_error> // std::errc

namespace fenu {

namespace {

// Large enough that refills are rare, small enough that memory stays flat on any input.
constexpr std::size_t buffer_size = std::size_t{64} * 1024;

// The distance and the tolerance share columns 5 to 16.
constexpr std::size_t field_width = 12;

// A line is cut from this many bytes at most: its characters and a line end, of which a carriage
// return and line feed count as one character but take two bytes.
constexpr std::size_t max_line_bytes = max_line_length + 1;

// Sets `next_cr` to the first carriage return at or after `next`.
void find_next_cr(restraint_reader& reader) {
    const char* start = reader.buffer.get() + reader.next;
    const void* cr = std::memchr(start, '\r', reader.filled - reader.next);
    reader.next_cr =
        cr != nullptr ? static_cast<std::size_t>(static_cast<const char*>(cr) - reader.buffer.get())
                      : reader.filled;
}

// Moves the unread bytes to the front of the buffer and reads until at least one whole line
// fits or the input ends.
void refill(restraint_reader& reader) {
    char* buf = reader.buffer.get();
    std::memmove(buf, buf + reader.next, reader.filled - reader.next);
    reader.filled -= reader.next;
    reader.next = 0;
    while (!reader.at_end && reader.filled < max_line_bytes) {
        std::streamsize got = 0;
        try {
            got = reader.input->sgetn(buf + reader.filled,
                                      static_cast<std::streamsize>(buffer_size - reader.filled));
        } catch (const std::exception&) {
            // The file's stream buffer throws on a failed read; stopping here would pass a
            // truncated conversion off as complete.
            fail("Error reading input after line " + std::to_string(reader.line_number) + ".");
        }
        if (got <= 0)
            reader.at_end = true;
        else
            reader.filled += static_cast<std::size_t>(got);
    }
    find_next_cr(reader);
}

// Cuts the next line into `text`, without its line end. False at the end of the input.
bool next_line(restraint_reader& reader, std::string_view& text) {
    if (!reader.at_end && reader.filled - reader.next < max_line_bytes) refill(reader);
    const std::size_t available = reader.filled - reader.next;
    if (available == 0) return false;
    const char* start = reader.buffer.get() + reader.next;
    std::size_t size = available < max_line_length ? available : max_line_length;
    std::size_t consumed = size; // a line with no end within reach is cut here
    if (const void* lf = std::memchr(start, '\n', size)) {
        size = static_cast<std::size_t>(static_cast<const char*>(lf) - start);
        consumed = size + 1;
    }
    // A carriage return before the line feed ends the line sooner: alone, or as the start of a
    // carriage return and line feed, whose line feed may lie one byte past the window.
    if (reader.next_cr < reader.next + size) {
        size = reader.next_cr - reader.next;
        consumed = size + 1 < available && start[size + 1] == '\n' ? size + 2 : size + 1;
    }
    reader.next += consumed;
    // performance-critical; measured on 200,000 lines with LF line ends: a search for a carriage
    // return in each line cost 26 instructions a line, and 10% of the time of GSAS.
    if (reader.next_cr < reader.next) find_next_cr(reader);
    text = {start, size};
    return true;
}

// A character that scanf could read on with after a number.
bool is_alnum_or_point(char c) {
    auto letter = static_cast<unsigned char>((c | 0x20) - 'a'); // either case
    return is_digit(c) || letter < 26 || c == '.';
}

// Reads a real number at `p` in plain decimal notation, after optional white space, and returns
// its end; the text ends at a NUL. Returns null, leaving the verdict to sscanf, on anything else:
// no number, a number that scanf would read on further (hexadecimal, inf, nan, a dangling
// exponent) or one out of range.
const char* read_plain_real(const char* p, restraint_number& number) {
    while (is_c_space(*p)) ++p;
    const bool negative = *p == '-';
    const char* first = skip_plus_sign(p);
    if (*p == '+' || *p == '-') ++p;
    // The field is 12 characters wide, so there are at most 12 digits: below 10^12, and so
    // below 2^53, where every integer is an exact double.
    std::uint64_t digits = 0;
    const char* integer_part = p;
    for (; is_digit(*p); ++p) digits = digits * 10 + static_cast<unsigned>(*p - '0');
    bool any_digit = p != integer_part;
    int scale = 0; // digits after the point
    if (*p == '.') {
        const char* fraction = ++p;
        for (; is_digit(*p); ++p) digits = digits * 10 + static_cast<unsigned>(*p - '0');
        scale = static_cast<int>(p - fraction);
        any_digit = any_digit || scale != 0;
    }
    if (!any_digit) return nullptr;
    int exponent = 0;
    if ((*p | 0x20) == 'e') {
        ++p;
        bool negative_exponent = *p == '-';
        if (*p == '+' || *p == '-') ++p;
        const char* exponent_digits = p;
        // Capped, as any exponent past 22 leaves the fast path anyway.
        for (; is_digit(*p); ++p)
            if (exponent < 1000) exponent = exponent * 10 + (*p - '0');
        if (p == exponent_digits) return nullptr;
        if (negative_exponent) exponent = -exponent;
    }
    if (is_alnum_or_point(*p)) return nullptr;

    const int k = exponent - scale; // the number is digits * 10^k
    number.exact = false;
    if (k >= -6 && k <= 0) {
        static constexpr std::uint64_t millionths_per_unit[] = {1,     10,     100,    1000,
                                                                10000, 100000, 1000000};
        number.millionths = digits * millionths_per_unit[6 + k];
        number.exact = number.millionths < (std::uint64_t{1} << 32) * 1000000;
    }
    // performance-critical; measured on 200,000 lines: GSAS takes 920 instructions a line this
    // way, 1,190 with from_chars alone. Clinger's fast path: the digits and 10^k are exact doubles,
    // so one multiplication or division rounds once, to the correctly rounded value that strtod
    // gives.
    static constexpr double powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                               1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                               1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (k >= -22 && k <= 22) {
        auto v = static_cast<double>(digits);
        v = k < 0 ? v / powers_of_ten[-k] : v * powers_of_ten[k];
        number.value = negative ? -v : v;
        return p;
    }
    auto [ptr, ec] = std::from_chars(first, p, number.value);
    return ec == std::errc() && ptr == p ? p : nullptr;
}

// Columns 5 to 16 read as sscanf(field, "%lf%*c%lf") reads them. The common decimal forms are
// read here; whatever they do not cover goes to sscanf itself, so the two never disagree.
bool read_distance_and_tolerance(std::string_view field, restraint_number& distance,
                                 restraint_number& tolerance) {
    // sscanf sees the field as a C string, ending at a NUL byte if it holds one. A copy with a
    // NUL after it serves both readers, and the NUL ends the fast reader's scans.
    char text[field_width + 1] = {};
    if (field.size() == field_width)
        std::memcpy(text, field.data(), field_width); // the usual case: a fixed copy, with no call
    else
        field.copy(text, field_width);
    const char* p = read_plain_real(text, distance);
    bool ok = p != nullptr && *p != '\0' && read_plain_real(p + 1, tolerance) != nullptr;
    if (!ok) {
        distance.exact = tolerance.exact = false;
        // sscanf's reading of the field is the format itself; out-of-range values are caught below.
        // NOLINTNEXTLINE(cert-err34-c)
        ok = std::sscanf(text, "%lf%*c%lf", &distance.value, &tolerance.value) == 2;
    }
    // inf or nan is no distance, and would be written as a word where a number belongs.
    return ok && std::isfinite(distance.value) && std::isfinite(tolerance.value);
}

} // namespace

restraint_reader::restraint_reader(std::istream& in)
    : input(in.rdbuf()), buffer(new char[buffer_size]) {}

line_kind read_restraint_line(restraint_reader& reader, dist_restraint& record) {
    std::string_view line;
    if (!next_line(reader, line)) return line_kind::end_of_input;
    ++reader.line_number;
    if (line.substr(0, 4) != "DIST") return line_kind::other_line;

    constexpr std::size_t field_column = 4, atom_column = 17;
    if (!read_distance_and_tolerance(line.substr(field_column, field_width), record.distance,
                                     record.tolerance))
        fail_on_line("distance and tolerance", reader.line_number);
    record.line_number = reader.line_number;
    record.atom_field = line.size() > atom_column ? line.substr(atom_column) : std::string_view();
    return line_kind::dist_line;
}

} // namespace fenu
