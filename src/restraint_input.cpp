#include "restraint_input.hpp"

#include "error.hpp"
#include "scan_rules.hpp"

#include <algorithm>    // std::min
#include <array>        // std::array
#include <charconv>     // std::from_chars
#include <cmath>        // std::isfinite
#include <cstdint>      // std::uint64_t
#include <cstdio>       // std::sscanf
#include <cstring>      // std::memchr, std::memcpy
#include <string>       // std::string, std::to_string
#include <system_error> // std::errc

namespace fenu {

namespace {

// ---- numbers ----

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
    // Up to 19 digits fit the integer; more, rare in a restraint file, leave the verdict to
    // from_chars.
    std::uint64_t digits = 0;
    const char* integer_part = p;
    for (; is_digit(*p); ++p) digits = digits * 10 + static_cast<unsigned>(*p - '0');
    const auto integer_digits = p - integer_part;
    bool any_digit = integer_digits != 0;
    int scale = 0; // digits after the point
    if (*p == '.') {
        const char* fraction = ++p;
        for (; is_digit(*p); ++p) digits = digits * 10 + static_cast<unsigned>(*p - '0');
        scale = static_cast<int>(p - fraction);
        any_digit = any_digit || scale != 0;
    }
    const bool long_digits = integer_digits + scale > 19;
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
    if (!long_digits && k >= -6 && k <= 0) {
        static constexpr std::uint64_t millionths_per_unit[] = {1,     10,     100,    1000,
                                                                10000, 100000, 1000000};
        // The digits below which the number is below 2^32, for each unit: a table rather than
        // a division, and the product cannot overflow.
        static constexpr auto digits_below = [] {
            std::array<std::uint64_t, 7> limits{};
            for (std::size_t i = 0; i < limits.size(); ++i)
                limits[i] = (std::uint64_t{1} << 32) * 1000000 / millionths_per_unit[i];
            return limits;
        }();
        const int unit = 6 + k;
        number.exact = digits < digits_below[static_cast<std::size_t>(unit)];
        number.millionths = digits * millionths_per_unit[unit];
    }
    // performance-critical; measured on 200,000 lines: GSAS takes 920 instructions a line this
    // way, 1,190 with from_chars alone. Clinger's fast path: the digits and 10^k are exact doubles,
    // so one multiplication or division rounds once, to the correctly rounded value that strtod
    // gives.
    static constexpr double powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                               1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                               1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (!long_digits && digits <= (std::uint64_t{1} << 53) && k >= -22 && k <= 22) {
        auto v = static_cast<double>(digits);
        v = k < 0 ? v / powers_of_ten[-k] : v * powers_of_ten[k];
        number.value = negative ? -v : v;
        return p;
    }
    auto [ptr, ec] = std::from_chars(first, p, number.value);
    return ec == std::errc() && ptr == p ? p : nullptr;
}

// Reads the distance and the tolerance from `text` as sscanf(text, "%lf%*c%lf") reads them, and
// returns where the tolerance ends: null unless both are read and finite. The common decimal
// forms are read here; whatever they do not cover goes to sscanf itself, so the two never
// disagree.
const char* read_distance_and_tolerance(std::string_view text, restraint_number& distance,
                                        restraint_number& tolerance, std::string& copy) {
    // sscanf sees the text as a C string, ending at a NUL byte if it holds one. The usual numbers
    // fit a short copy with a NUL after it, which also ends the fast reader's scans.
    constexpr std::size_t short_size = 31;
    char start[short_size + 1];
    const std::size_t size = std::min(text.size(), short_size);
    if (size == short_size)
        std::memcpy(start, text.data(), short_size); // the usual case: a fixed copy, with no call
    else
        std::memcpy(start, text.data(), size);
    start[size] = '\0';
    const char* p = read_plain_real(start, distance);
    if (p != nullptr) p = *p != '\0' ? read_plain_real(p + 1, tolerance) : nullptr;
    // Where the copy stops short of the text, a number that reaches its end may read on.
    if (p != nullptr && (p < start + size || size == text.size())) return text.data() + (p - start);
    distance.exact = tolerance.exact = false;
    copy.assign(text.data(), text.size());
    int used = -1;
    // sscanf's reading of the text is the rule itself; out-of-range values are caught below.
    // NOLINTNEXTLINE(cert-err34-c)
    if (std::sscanf(copy.c_str(), "%lf%*c%lf%n", &distance.value, &tolerance.value, &used) != 2 ||
        used < 0)
        return nullptr;
    // inf or nan is no distance, and would be written as a word where a number belongs.
    if (!std::isfinite(distance.value) || !std::isfinite(tolerance.value)) return nullptr;
    return text.data() + used;
}

// ---- keywords and words ----

bool is_letter(char c) {
    return static_cast<unsigned char>((c | 0x20) - 'a') < 26;
}

// The length of `keyword` (in upper case) spelt at the start of `text` in any letter case, with
// at least four of its letters and as many more as follow; 0 when its first four are not there.
std::size_t keyword_length(std::string_view text, std::string_view keyword) {
    if (text.size() < 4) return 0;
    std::size_t n = 0;
    while (n < keyword.size() && n < text.size() && (text[n] & ~0x20) == keyword[n]) ++n;
    return n >= 4 ? n : 0;
}

std::string_view without_blanks(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    return line.substr(i);
}

// The length of the DIST keyword that begins `text`, 0 when it is no DIST line: DIST on its own
// or spelt on towards DISTANCE, followed by anything (the numbers may follow at once).
std::size_t dist_keyword(std::string_view text) {
    return keyword_length(text, "DISTANCE");
}

// The length of the CONT keyword that begins `text`, 0 when it is no CONT line: CONT spelt on
// towards CONTINUE, followed by no letter (CONTROL is another word).
std::size_t cont_keyword(std::string_view text) {
    std::size_t n = keyword_length(text, "CONTINUE");
    return n != 0 && (n == text.size() || !is_letter(text[n])) ? n : 0;
}

// What a character is to the atom list: it ends a word, or it is part of one.
constexpr auto word_ends = [] {
    std::array<bool, 256> table{};
    for (char c : {' ', '\t', '\r', '\n', '\v', '\f', '(', ')', ',', '='})
        table[static_cast<unsigned char>(c)] = true;
    return table;
}();

bool ends_word(char c) {
    return word_ends[static_cast<unsigned char>(c)];
}

// The separator keyword between two atoms, as Crystals writes it (TO) or as people do (to).
bool is_to(std::string_view word) {
    return word.size() == 2 && (word[0] | 0x20) == 't' && (word[1] | 0x20) == 'o';
}

[[noreturn]] void fail_on_atoms(std::int64_t line_number, std::string_view why) {
    fail_on_line("atoms", line_number, why);
}

// Fails when the first word of a directive's atoms names a kind of restraint that has no GSAS
// or TOPAS form, rather than taking it for an element.
void check_first_word(std::string_view word, std::int64_t line_number) {
    if (word.size() < 4) return; // as most elements are
    if (keyword_length(word, "MEAN") == word.size())
        fail_on_atoms(line_number, "MEAN restraints have no GSAS or TOPAS form");
    if (keyword_length(word, "DIFFERENCE") == word.size())
        fail_on_atoms(line_number, "DIFFERENCE restraints have no GSAS or TOPAS form");
}

// Fails when an atom of `atoms` has a comma in its parentheses: a symmetry operator, as in
// BR(1,2,1,0,1,0), which neither output form can name.
void check_symmetry(std::string_view atoms, std::int64_t line_number) {
    // performance-critical: most lines hold one pair, and no comma at all.
    if (std::memchr(atoms.data(), ',', atoms.size()) == nullptr) return;
    const char* p = atoms.data();
    const char* const end = p + atoms.size();
    while (const void* found = std::memchr(p, '(', static_cast<std::size_t>(end - p))) {
        const char* open = static_cast<const char*>(found);
        const char* close = open + 1;
        bool comma = false;
        for (; close != end && *close != ')'; ++close) comma |= *close == ',';
        if (comma) {
            const char* name = open;
            while (name != atoms.data() && !ends_word(name[-1])) --name;
            const char* name_end = close != end ? close + 1 : end;
            fail_on_atoms(line_number,
                          shown(std::string_view(name, static_cast<std::size_t>(name_end - name))) +
                              " has a symmetry operator, which GSAS and TOPAS cannot name");
        }
        if (close == end) return;
        p = close + 1;
    }
}

// Takes the atoms of a directive's line: `atoms`, on line `line_number`.
void start_atoms(restraint_reader& reader, std::string_view atoms, std::int64_t line_number) {
    check_symmetry(atoms, line_number);
    reader.rest = atoms.data();
    reader.rest_end = atoms.data() + atoms.size();
}

[[noreturn]] void fail_too_long(std::int64_t line_number) {
    fail("Error reading line " + std::to_string(line_number) + ": it is longer than " +
         std::to_string(max_line_length) + " characters.");
}

// Starts the directive of the DIST line `text` (without its leading blanks), whose keyword has
// `keyword` characters.
void start_directive(restraint_reader& reader, std::string_view text, std::size_t keyword) {
    const std::int64_t line_number = reader.lines.line_number;
    if (reader.lines.long_line) fail_too_long(line_number);
    const char* atoms = read_distance_and_tolerance(text.substr(keyword), reader.distance,
                                                    reader.tolerance, reader.number_text);
    if (atoms == nullptr) fail_on_line("distance and tolerance", line_number);
    reader.in_directive = true;
    reader.directive_line = line_number;
    reader.any_word = false;
    reader.held = 0;
    start_atoms(
        reader,
        std::string_view(atoms, static_cast<std::size_t>(text.data() + text.size() - atoms)),
        line_number);
}

// Cuts words from the directive's current line until a pair is whole; false when the line runs
// out first.
bool cut_pair(restraint_reader& reader, dist_restraint& record) {
    const char* p = reader.rest;
    const char* const end = reader.rest_end;
    while (reader.held < 4) {
        while (p != end && ends_word(*p)) ++p;
        if (p == end) {
            reader.rest = p;
            return false;
        }
        const char* first = p;
        while (p != end && !ends_word(*p)) ++p;
        std::string_view word(first, static_cast<std::size_t>(p - first));
        if (is_to(word)) continue;
        if (!reader.any_word) {
            check_first_word(word, reader.lines.line_number);
            reader.any_word = true;
        }
        reader.words[reader.held] = word;
        reader.word_lines[reader.held] = reader.lines.line_number;
        ++reader.held;
    }
    reader.rest = p;
    reader.held = 0;
    record.line_number = reader.word_lines[3];
    record.distance = reader.distance;
    record.tolerance = reader.tolerance;
    record.first = {reader.words[0], reader.words[1], reader.word_lines[1]};
    record.second = {reader.words[2], reader.words[3], reader.word_lines[3]};
    return true;
}

// Copies the words of an unfinished pair out of the line they stand in, which the next line
// replaces.
void carry_held_words(restraint_reader& reader) {
    for (int i = 0; i < reader.held; ++i) {
        std::string& copy = reader.carried[i];
        if (reader.words[i].data() != copy.data()) copy.assign(reader.words[i]);
        reader.words[i] = copy;
    }
}

// Ends the directive, failing when it named no atoms or left words over.
void end_directive(restraint_reader& reader) {
    reader.in_directive = false;
    if (reader.held > 0)
        fail_on_atoms(reader.word_lines[0], "words left over after the last atom pair");
    if (!reader.any_word) fail_on_atoms(reader.directive_line, "no atoms");
}

} // namespace

restraint_reader::restraint_reader(std::istream& in) : lines(in) {}

input_kind read_restraint(restraint_reader& reader, dist_restraint& record) {
    for (;;) {
        if (reader.in_directive) {
            if (cut_pair(reader, record)) return input_kind::restraint;
            // The line is used up; the directive, and its last pair, may go on in a CONT line.
            carry_held_words(reader);
            if (!next_line(reader.lines, reader.line)) {
                end_directive(reader);
                return input_kind::end_of_input;
            }
            std::string_view text = without_blanks(reader.line);
            if (std::size_t keyword = cont_keyword(text)) {
                if (reader.lines.long_line) fail_too_long(reader.lines.line_number);
                start_atoms(reader, text.substr(keyword), reader.lines.line_number);
                continue;
            }
            end_directive(reader);
            reader.have_line = true;
        }
        if (!reader.have_line && !next_line(reader.lines, reader.line))
            return input_kind::end_of_input;
        reader.have_line = false;
        std::string_view text = without_blanks(reader.line);
        std::size_t keyword = dist_keyword(text);
        if (keyword == 0) return input_kind::other_line;
        start_directive(reader, text, keyword);
    }
}

} // namespace fenu
