// Reads the DIST lines of a Crystals constraints file, the input shared by both converters.
#pragma once

#include <array>       // std::array
#include <cstddef>     // std::size_t
#include <cstdint>     // std::int64_t
#include <istream>     // std::istream
#include <memory>      // std::unique_ptr
#include <string_view> // std::string_view

namespace fenu {

/// The longest line the reader hands back, in characters, its line end counted as one. A longer
/// physical line arrives as several lines of at most this length, each counted on its own.
constexpr std::size_t max_line_length = 79;

/// Reading state of one conversion: the input, a buffer of raw bytes ahead of the current line,
/// and the count of lines read so far (the first line of a conversion is line 1).
struct restraint_reader {
    explicit restraint_reader(std::istream& in);

    std::streambuf* input;
    /// Left uninitialised: a small input touches only the few pages it fills.
    std::unique_ptr<char[]> buffer;
    std::size_t next = 0;   ///< the first byte of `buffer` not yet handed out
    std::size_t filled = 0; ///< one past the last byte read into `buffer`
    /// The first carriage return at or after `next`, or `filled` when there is none: files with
    /// LF line ends are then searched for one once a buffer, not once a line.
    std::size_t next_cr = 0;
    bool at_end = false; ///< the input has nothing more to give
    std::int64_t line_number = 0;
};

/// A distance or a tolerance as read. A number written as a plain decimal, with at most six digits
/// after the point, and below 2^32 in size is also held as its exact count of millionths: the
/// digits that printf's "%f" writes for its value, since the value lies within half a unit of
/// the last place of them.
struct restraint_number {
    double value = 0;
    bool exact = false;           ///< `millionths` holds the number
    std::uint64_t millionths = 0; ///< of its size; the sign is that of `value`
};

/// One DIST line, as the reader hands it back.
struct dist_restraint {
    std::int64_t line_number = 0;
    restraint_number distance;
    restraint_number tolerance;
    /// Columns 18 to the end of the line, without its line end; empty for a line shorter than 18
    /// characters. Points into the reader's buffer: valid until the next call of
    /// `read_restraint_line`.
    std::string_view atom_field;
};

enum class line_kind { end_of_input, other_line, dist_line };

/// Reads the next line of the input and classifies it. A line ends at a line feed, a carriage
/// return and line feed, or a carriage return alone, each counted as one character, or after
/// max_line_length characters. It is a DIST line when its first four characters are "DIST"; its
/// columns 5 to 16 must then hold the distance and the tolerance, read as `sscanf(field,
/// "%lf%*c%lf")` reads them, and `record` is filled. Fails with "Error reading distance and
/// tolerance on line N." when the two numbers cannot be read or are not finite, and with "Error
/// reading input after line N." when the input's stream buffer throws on a read.
line_kind read_restraint_line(restraint_reader& reader, dist_restraint& record);

/// True for the characters that separate atom tokens: space, parentheses, comma, lower-case t
/// and o.
inline bool is_atom_delimiter(char c) {
    // One load a character, for the scan over every atom field.
    static constexpr auto table = [] {
        std::array<bool, 256> t{};
        for (char d : {' ', '(', ')', ',', 't', 'o'}) t[static_cast<unsigned char>(d)] = true;
        return t;
    }();
    return table[static_cast<unsigned char>(c)];
}

/// The atom tokens of a field, in order, cut as the range is walked: it allocates nothing, and a
/// converter that has what it needs stops without cutting the rest.
struct atom_tokens {
    std::string_view field;

    struct iterator {
        const char* rest = nullptr; ///< where the field after the current token begins
        const char* end = nullptr;  ///< the end of the field
        std::string_view token;     ///< the current token; a null view once the field is used up

        iterator& operator++() {
            const char* p = rest;
            while (p != end && is_atom_delimiter(*p)) ++p;
            const char* first = p;
            while (p != end && !is_atom_delimiter(*p)) ++p;
            token = p != first ? std::string_view(first, static_cast<std::size_t>(p - first))
                               : std::string_view();
            rest = p;
            return *this;
        }
        std::string_view operator*() const { return token; }
        bool operator==(const iterator& other) const {
            return token.data() == other.token.data() && token.size() == other.token.size();
        }
        bool operator!=(const iterator& other) const { return !(*this == other); }
    };

    iterator begin() const { return ++iterator{field.data(), field.data() + field.size(), {}}; }
    iterator end() const { return iterator{}; }
};

/// Cuts `field` into atom tokens at the delimiters " (),to". Tokens are never empty; every other
/// character belongs to one.
inline atom_tokens split_atom_field(std::string_view field) {
    return atom_tokens{field};
}

} // namespace fenu
