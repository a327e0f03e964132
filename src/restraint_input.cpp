// SPDX-License-Identifier: MIT
// Reads the DIST and ANGLE directives of a Crystals file, restraint by restraint.
#include "restraint_input.hpp"

#include "error.hpp"
#include "number_input.hpp"
#include "out_of_line.hpp"      // FENU_OUT_OF_LINE
#include "restraint_number.hpp" // write_number, max_fixed_size
#include "scan_rules.hpp"

#include <algorithm> // std::copy, std::fill, std::find_if
#include <array>     // std::array
#include <cstdint>   // std::int64_t
#include <cstring>   // std::memchr
#include <string>    // std::string, std::to_string
#include <utility>   // std::move

namespace fenu {

namespace {

// How many letters of `keyword` (in upper case) begin `text`, in any letter case.
std::size_t letters_of(std::string_view text, std::string_view keyword) {
    // Setting the bit that tells a lower-case letter from its upper case makes only a letter
    // and its other case alike.
    std::size_t n = 0;
    while (n < keyword.size() && n < text.size() && (text[n] | 0x20) == (keyword[n] | 0x20)) ++n;
    return n;
}

// The length of `keyword` (in upper case) spelt at the start of `text` in any letter case, with
// at least four of its letters and as many more as follow; 0 when its first four are not there.
std::size_t keyword_length(std::string_view text, std::string_view keyword) {
    const std::size_t n = letters_of(text, keyword);
    return n >= 4 ? n : 0;
}

// The length of the DISTANCES keyword that begins `text`, 0 when it is no DIST line: the
// directive's name or a beginning of it of at least two letters, as Crystals takes DI and DIS
// for it (no other directive of LIST 16 begins with DI), followed by no letter; or DIST and
// more of the name, followed by anything (the numbers may follow at once), so that DISTX is
// refused rather than passed over.
std::size_t dist_keyword(std::string_view text) {
    // performance-critical: a line that is no directive is passed over at its first letter.
    if (text.empty() || c_upper(text[0]) != 'D') return 0;
    const std::size_t n = letters_of(text, "DISTANCES");
    if (n >= 4) return n;
    return n >= 2 && (n == text.size() || !is_c_letter(text[n])) ? n : 0;
}

// The length of the ANGLES keyword that begins `text`, 0 when it is no ANGLE line: as for DIST,
// the name or a beginning of it of at least two letters (no other directive of LIST 16 begins
// with AN) followed by no letter, or ANGL and more of the name followed by anything.
std::size_t angle_keyword(std::string_view text) {
    if (text.empty() || c_upper(text[0]) != 'A') return 0;
    const std::size_t n = letters_of(text, "ANGLES");
    if (n >= 4) return n;
    return n >= 2 && (n == text.size() || !is_c_letter(text[n])) ? n : 0;
}

// The length of the CONTINUE keyword that begins `text`, 0 when it is no CONT line: the name or
// a beginning of it of at least three letters (CON, CONT, ...), followed by no letter (CONTROL
// and CONTINUED are other words).
std::size_t cont_keyword(std::string_view text) {
    const std::size_t n = letters_of(text, "CONTINUE");
    return n >= 3 && (n == text.size() || !is_c_letter(text[n])) ? n : 0;
}

// True when the first word of `text` is REM, in any letter case: a remark, which a CONT line
// after it may continue.
bool is_rem(std::string_view text) {
    return text.size() >= 3 && c_upper(text[0]) == 'R' && c_upper(text[1]) == 'E' &&
           c_upper(text[2]) == 'M' && (text.size() == 3 || !is_c_letter(text[3]));
}

// True when `line` is a comment, which Crystals passes over wherever it stands: a backslash or
// a hash in its first column, and then a space, a tab or the line's end.
bool is_comment(std::string_view line) {
    return !line.empty() && (line[0] == '\\' || line[0] == '#') &&
           (line.size() == 1 || is_c_blank(line[1]));
}

// True when `line` is a Crystals command: a backslash or a hash in its first column, and then a
// letter, as in \LIST 16 or #SFLS.
bool is_command(std::string_view line) {
    return line.size() >= 2 && (line[0] == '\\' || line[0] == '#') && is_c_letter(line[1]);
}

// True when `command`, a command line, is LIST 16: the word LIST in any letter case, spaces or
// tabs, and the number 16.
bool is_list_16(std::string_view command) {
    command.remove_prefix(1);
    if (letters_of(command, "LIST") != 4) return false;
    std::string_view rest = command.substr(4);
    const std::string_view number = without_leading_blanks(rest);
    if (number.size() == rest.size()) return false;
    return number.substr(0, 2) == "16" && (number.size() == 2 || is_c_space(number[2]));
}

// The directives of LIST 16, as Crystals lists them, and the CONTINUE and END that every list
// knows.
constexpr std::string_view list_16_directives[] = {
    "DEFINE", "RESTRAIN", "DISTANCES",    "ANGLES",    "VIBRATIONS", "COMPILER", "EXECUTION",
    "NO",     "FUNCTION", "U(IJ)'S",      "TERM",      "EQUATE",     "PLANAR",   "SUM",
    "FORM",   "AVERAGE",  "LIMIT",        "NONBONDED", "ORIGIN",     "REM",      "SAME",
    "DELU",   "SIMU",     "A-VIBRATIONS", "A-U(IJ)'S", "A-DISTANCE", "UXZBAR",   "UYZBAR",
    "UZZBAR", "UPERP",    "UALIGN",       "URIGU",     "ULIJ",       "UPLANE",   "UXXQIV",
    "UXYQIV", "UXZQIV",   "UYYQIV",       "UYZQIV",    "UZZQIV",     "UEIG",     "UQISO",
    "UVOL",   "UEQIV",    "UTLS",         "CONTINUE",  "END"};
static_assert(std::size(list_16_directives) == directive_count, "a count for each directive");

// The directive word that begins `text`: its letters and the characters of the directives'
// names, -, (, ) and ', as in U(IJ)'S.
std::string_view directive_word(std::string_view text) {
    std::size_t n = 0;
    while (n < text.size() && (is_c_letter(text[n]) || text[n] == '-' || text[n] == '(' ||
                               text[n] == ')' || text[n] == '\''))
        ++n;
    return text.substr(0, n);
}

// The directive of LIST 16 that `word` names, in any letter case: the first in Crystals' order of
// which it is a beginning, or whose name it begins with; -1 when none.
int directive_named(std::string_view word) {
    if (word.empty()) return -1;
    const char first = c_upper(word[0]);
    for (std::size_t d = 0; d < std::size(list_16_directives); ++d) {
        const std::string_view name = list_16_directives[d];
        if (name[0] != first) continue; // performance-critical: END and REM end most runs
        const std::size_t n = std::min(name.size(), word.size());
        if (letters_of(word, name.substr(0, n)) == n) return static_cast<int>(d);
    }
    return -1;
}

// Passes over the empty, comment and REM lines after a directive, from `line`, which is one,
// and sets `line` and `text` (the line without its leading blanks) to the line after them, or
// `at_end`. Returns the number of the first REM line, or 0.
FENU_OUT_OF_LINE std::int64_t pass_over_blank_lines(line_reader& lines, std::string_view& line,
                                                    std::string_view& text, bool& at_end) {
    std::int64_t remark = 0;
    do {
        if (!text.empty() && !is_comment(line) && remark == 0) remark = current_line(lines);
        at_end = !next_line(lines, line);
        text = without_leading_blanks(line);
    } while (!at_end && (text.empty() || is_comment(line) || is_rem(text)));
    return remark;
}

// What a character is to the atom list: part of a word, a character between words, or a line
// end, which stands only after the line's last character.
enum atom_character : unsigned char { in_word, between_words, at_line_end };

constexpr auto atom_characters = [] {
    std::array<atom_character, 256> table{};
    for (char c : {' ', '\t', '\v', '\f', '(', ')', ',', '='})
        table[static_cast<unsigned char>(c)] = between_words;
    table['\r'] = table['\n'] = at_line_end;
    return table;
}();

atom_character kind_of(char c) {
    return atom_characters[static_cast<unsigned char>(c)];
}

bool ends_word(char c) {
    return kind_of(c) != in_word;
}

// The separator keyword between two atoms, as Crystals writes it (TO) or as people do (to).
bool is_to(std::string_view word) {
    // Setting the bit that tells a lower-case letter from its upper case makes only T and t a
    // t, and only O and o an o.
    return word.size() == 2 && (word[0] | 0x20) == 't' && (word[1] | 0x20) == 'o';
}

[[noreturn]] FENU_OUT_OF_LINE void fail_on_atoms(std::int64_t line_number, std::string_view why) {
    fail_on_line("atoms", line_number, why);
}

// The first word of `atoms`, or nothing.
std::string_view first_word(std::string_view atoms) {
    std::size_t i = 0;
    while (i < atoms.size() && ends_word(atoms[i])) ++i;
    std::size_t end = i;
    while (end < atoms.size() && !ends_word(atoms[end])) ++end;
    return atoms.substr(i, end - i);
}

// `check_first_word` for a word of four characters or more.
FENU_OUT_OF_LINE void check_long_first_word(std::string_view word, std::int64_t line_number) {
    if (keyword_length(word, "MEAN") == word.size())
        fail_on_atoms(line_number, "MEAN restraints have no GSAS or TOPAS form; remove the "
                                   "line or make it a REM line");
    if (keyword_length(word, "DIFFERENCE") == word.size())
        fail_on_atoms(line_number, "DIFFERENCE restraints have no GSAS or TOPAS form; "
                                   "remove the line or make it a REM line");
}

// Fails when the first word of a directive's atoms names a kind of restraint that has no GSAS
// or TOPAS form, rather than taking it for an element.
void check_first_word(std::string_view word, std::int64_t line_number) {
    if (word.size() >= 4) check_long_first_word(word, line_number); // most elements are shorter
}

// Reads a whole number of one to `digits` digits, with a minus sign where `sign` allows it.
bool read_small_integer(std::string_view number, std::size_t digits, bool sign, int& value) {
    const bool negative = sign && !number.empty() && number[0] == '-';
    number.remove_prefix(negative ? 1 : 0);
    if (number.empty() || number.size() > digits) return false;
    value = 0;
    for (char c : number) {
        if (!is_digit(c)) return false;
        value = value * 10 + (c - '0');
    }
    if (negative) value = -value;
    return true;
}

// Reads what an atom's parentheses hold after its serial, `inside`: the symmetry operator, its
// lattice translation and its cell translations, ",S,L,TX,TY,TZ" with white space allowed around
// each number, or a beginning of them, a field left empty or out taking its default (S and L 1,
// the translations 0), as Crystals reads C(4,1) and C(4,,,0,0,0). True when S is a whole number
// of up to three digits with a minus sign or none, L one of up to two digits, and the
// translations whole numbers of one or two digits with a minus sign or none: the place that
// `place` is set to.
FENU_OUT_OF_LINE bool read_place(std::string_view inside, atom_place& place) {
    std::size_t i = 0;
    auto blanks = [&] {
        while (i < inside.size() && is_c_space(inside[i])) ++i;
    };
    for (int field = 0; field < 5; ++field) {
        blanks();
        if (i == inside.size() && field > 0) return true; // the rest left out
        if (i == inside.size() || inside[i++] != ',') return false;
        blanks();
        const std::size_t first = i;
        while (i < inside.size() && inside[i] != ',' && !is_c_space(inside[i])) ++i;
        const std::string_view number = inside.substr(first, i - first);
        if (number.empty()) continue; // the default
        int& value = field == 0   ? place.symmetry
                     : field == 1 ? place.lattice
                                  : place.cell[field - 2];
        if (!read_small_integer(number, field == 0 ? 3 : 2, field != 1, value)) return false;
    }
    blanks();
    return i == inside.size();
}

// The serial that an atom's parentheses begin with, before its first comma: one word, whose
// start is returned, or null.
const char* serial_start(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && is_c_space(text[i])) ++i;
    const std::size_t first = i;
    while (i < text.size() && !ends_word(text[i])) ++i;
    const std::size_t last = i;
    while (i < text.size() && is_c_space(text[i])) ++i;
    return last > first && i == text.size() ? text.data() + first : nullptr;
}

// Why an atom whose parentheses hold `place` is refused: it cannot be read, or (when
// `readable`) the form cannot name it.
std::string_view why_refused(bool readable, const atom_place& place, bool operators) {
    if (!readable)
        return operators ? " has a symmetry operator that cannot be read: Crystals writes "
                           "C(1,S,L,TX,TY,TZ), with S and L whole numbers and the cells from -99 "
                           "to 99"
                         : " has a symmetry operator, which GSAS and TOPAS cannot name; remove "
                           "the line or make it a REM line";
    return is_translation(place) ? " lies in another cell, which only the exp form can name; "
                                   "convert to exp, or remove the line or make it a REM line"
                                 : " has a symmetry operator, which only the exp form can name; "
                                   "convert to exp, or remove the line or make it a REM line";
}

// Fails when an atom of `atoms` has a symmetry operator in its parentheses (a comma after its
// serial), as in BR(1,2,1,0,1,0), which the form cannot name. The identity operator, as in
// C(1,1,1,0,0,0), is the atom itself, and with `operators` an atom's place is noted in `reader`:
// the operator is blanked out of `atoms`, which the reader owns.
FENU_OUT_OF_LINE void check_symmetry(restraint_reader& reader, char* atoms, std::size_t size,
                                     std::int64_t line_number) {
    char* p = atoms;
    char* const end = p + size;
    while (void* found = std::memchr(p, '(', static_cast<std::size_t>(end - p))) {
        char* open = static_cast<char*>(found);
        char* close = open + 1;
        char* comma = nullptr;
        for (; close != end && *close != ')'; ++close)
            if (*close == ',' && comma == nullptr) comma = close;
        atom_place place;
        const char* serial = comma != nullptr && close != end
                                 ? serial_start(std::string_view(
                                       open + 1, static_cast<std::size_t>(comma - open - 1)))
                                 : nullptr;
        const bool readable =
            serial != nullptr &&
            read_place(std::string_view(comma, static_cast<std::size_t>(close - comma)), place);
        const bool moved = place.cell[0] != 0 || place.cell[1] != 0 || place.cell[2] != 0;
        const bool itself = readable && is_translation(place) && !moved;
        if (itself || (readable && reader.operators)) {
            std::fill(comma, close, ' ');
            if (!itself) {
                reader.placed_atoms.push_back({serial, place});
                reader.operators_noted = true;
                if (!is_translation(place) && reader.first_operator_line == 0)
                    reader.first_operator_line = line_number;
            }
        } else if (comma != nullptr) {
            const char* name = open;
            while (name != atoms && !ends_word(name[-1])) --name;
            const char* name_end = close != end ? close + 1 : end;
            std::string why =
                cat(shown(std::string_view(name, static_cast<std::size_t>(name_end - name))),
                    why_refused(readable, place, reader.operators));
            // An atom written whole is refused in its turn, after the pairs before it; one
            // whose parentheses do not close, or hold no serial, at once.
            if (serial == nullptr) fail_on_atoms(line_number, why);
            std::fill(comma, close, ' ');
            reader.refused_operators.push_back({serial, std::move(why)});
            reader.operators_noted = true;
        }
        if (close == end) return;
        p = close + 1;
    }
}

[[noreturn]] FENU_OUT_OF_LINE void fail_too_long(std::int64_t line_number) {
    fail_restraint("Error reading line ", line_number, ": it is longer than ", max_line_length,
                   " characters.");
}

// True when `text`, what follows a DIST keyword, begins with two numbers written with decimal
// commas, as in 1,54;0,01 or 1,54 0,01, which read as 1 and 54 and leave the rest for atoms.
FENU_OUT_OF_LINE bool has_decimal_commas(std::string_view text) {
    std::size_t i = 0;
    auto skip = [&](auto is_wanted) {
        const std::size_t from = i;
        while (i < text.size() && is_wanted(text[i])) ++i;
        return i > from;
    };
    auto decimal = [&] {
        return skip(is_digit) && i < text.size() && text[i++] == ',' && skip(is_digit);
    };
    skip(is_c_space);
    return decimal() && skip([](char c) { return c == ';' || c == ',' || is_c_blank(c); }) &&
           decimal();
}

// What the directive's numbers are, as messages name them.
std::string_view numbers_name(const restraint_reader& reader) {
    return reader.kind == restraint_kind::angle ? "angle and tolerance" : "distance and tolerance";
}

// The hint for numbers written with decimal commas, as 1,54;0,01 or 1.52,0,01.
std::string_view decimal_comma_hint(const restraint_reader& reader) {
    return reader.kind == restraint_kind::angle
               ? "; the angle and tolerance seem to be written with decimal commas: write them "
                 "with points, as in 109.5,1.0"
               : "; the distance and tolerance seem to be written with decimal commas: write them "
                 "with points, as in 1.54,0.01";
}

// True when the directive's numbers look written with decimal commas.
FENU_OUT_OF_LINE bool looks_decimal(const restraint_reader& reader) {
    // The DIST line is at hand still, or the reader has gone on and the hint was told then.
    if (!reader.numbers_at_hand) return reader.decimal_commas;
    return has_decimal_commas(reader.directive_numbers) || reader.comma_after_tolerance;
}

// Fails unless `number`, which is not of the usual kind, is above zero as "%f" writes it.
FENU_OUT_OF_LINE void check_written_above_zero(const restraint_reader& reader,
                                               const restraint_number& number,
                                               std::string_view which) {
    char text[max_fixed_size];
    const std::string_view written(text,
                                   static_cast<std::size_t>(write_number(text, number) - text));
    if (written.front() != '-' && written.find_first_not_of("0.") != std::string_view::npos) return;
    fail_on_line(numbers_name(reader), reader.directive_line,
                 cat(which, " ", written, " is not above zero",
                     looks_decimal(reader) ? decimal_comma_hint(reader) : std::string_view()));
}

// Fails unless the angle, as "%f" writes it, is below 180: a straight line has no angle to
// restrain that GSAS or GSAS-II computes as one.
FENU_OUT_OF_LINE void check_below_180(const restraint_reader& reader) {
    char text[max_fixed_size];
    const std::string_view written(
        text, static_cast<std::size_t>(write_number(text, reader.distance) - text));
    // "%f" writes 180.000000 from 179.9999995 on.
    if (reader.distance.value < 179.9999995 && written.substr(0, 4) != "180.") return;
    fail_on_line(numbers_name(reader), reader.directive_line,
                 cat("the angle ", written, " is not below 180"));
}

[[noreturn]] FENU_OUT_OF_LINE void
fail_cont_after_rem(const restraint_reader& reader, std::int64_t line_number, std::int64_t remark) {
    fail_restraint("Error reading line ", line_number, ": it is a CONT line after the REM line ",
                   remark, ", and may continue the remark or the ",
                   reader.kind == restraint_kind::angle ? "ANGLE" : "DIST",
                   " directive before it; move the REM line.");
}

// Fails unless `number` is above zero as "%f" writes it: a tolerance of 0 is an infinite weight,
// and a distance of 0 or below no distance at all.
inline void check_above_zero(const restraint_reader& reader, const restraint_number& number,
                             std::string_view which) {
    // performance-critical: one comparison for the usual number. From 0.000001 on, "%f" writes
    // no zero, since it rounds up from half of that.
    if (number.value >= 0.000001) return;
    check_written_above_zero(reader, number, which);
}

// Fails unless the directive's distance and tolerance are above zero as "%f" writes them, and an
// angle below 180.
void check_numbers(const restraint_reader& reader) {
    const bool angle = reader.kind == restraint_kind::angle;
    check_above_zero(reader, reader.distance, angle ? "the angle" : "the distance");
    check_above_zero(reader, reader.tolerance, "the tolerance");
    if (angle) check_below_180(reader);
}

// Checks the atoms of a directive's line that holds a comma, `atoms`, for symmetry operators,
// after the directive's own faults.
FENU_OUT_OF_LINE void check_operators(restraint_reader& reader, std::string_view atoms,
                                      std::int64_t line_number) {
    if (!reader.any_word) {
        check_first_word(first_word(atoms), line_number);
        check_numbers(reader);
    }
    check_symmetry(reader, writable(reader.lines, atoms), atoms.size(), line_number);
}

// Notes the fault of the directive's numbers, if they have one.
FENU_OUT_OF_LINE void note_numbers_fault(restraint_reader& reader) {
    try {
        check_numbers(reader);
    } catch (const restraint_fault& fault) {
        note_fault(reader, fault);
    }
}

// Takes the atoms of a directive's line: `atoms`, on line `line_number`.
void start_atoms(restraint_reader& reader, std::string_view atoms, std::int64_t line_number) {
    // performance-critical: most lines hold no operator, and leave nothing to clear.
    if (reader.operators_noted) {
        reader.placed_atoms.clear();
        reader.refused_operators.clear();
        reader.operators_noted = false;
    }
    // performance-critical: most lines hold one pair, and no comma at all.
    if (std::memchr(atoms.data(), ',', atoms.size()) != nullptr)
        check_operators(reader, atoms, line_number);
    reader.rest = atoms.data();
    reader.rest_end = atoms.data() + atoms.size();
}

// Fails when the directive's line `text` holds a no-break space (U+00A0 in UTF-8), which word
// processors write for a space and which would otherwise join the words around it.
void check_no_break_space(const restraint_reader& reader, std::string_view text) {
    // performance-critical: one search of the line for the first byte of the character.
    const char* p = text.data();
    const char* const end = p + text.size();
    while (const void* found = std::memchr(p, 0xC2, static_cast<std::size_t>(end - p))) {
        p = static_cast<const char*>(found) + 1;
        if (p != end && *p == '\xA0')
            fail_restraint("Error reading line ", current_line(reader.lines),
                           ": it holds a no-break space (U+00A0), as a word processor writes "
                           "one; write a plain space in its place.");
    }
}

// True when `numbers`, what follows a DIST keyword and is no distance and tolerance, holds a
// distance and nothing after it but a separator, before its "=" or its end.
FENU_OUT_OF_LINE bool lacks_tolerance(std::string_view numbers) {
    const char* p = end_of_number(numbers);
    if (p == nullptr) return false;
    std::string_view rest =
        without_leading_blanks(numbers.substr(static_cast<std::size_t>(p - numbers.data())));
    if (!rest.empty() && rest[0] != '=' && !is_c_letter(rest[0]) && !is_digit(rest[0]))
        rest = without_leading_blanks(rest.substr(1)); // the separator
    return rest.empty() || rest[0] == '=';
}

// Starts the directive of `kind` of the line `text` (without its leading blanks), whose keyword
// has `keyword` characters.
void start_directive(restraint_reader& reader, std::string_view text, std::size_t keyword,
                     restraint_kind kind) {
    reader.kind = kind;
    reader.words_per_restraint = kind == restraint_kind::angle ? 6 : 4;
    const std::int64_t line_number = current_line(reader.lines);
    if (is_cut_short(reader.lines)) fail_too_long(line_number);
    check_no_break_space(reader, text);
    const char* atoms =
        read_distance_and_tolerance(text.substr(keyword), reader.distance, reader.tolerance);
    // A MEAN or DIFFERENCE restraint is refused as such, whatever its numbers: those of every
    // real one, 0.0 for its mean, are none to convert. So the numbers are checked at the
    // directive's first word, or at its end when it has none.
    if (atoms == nullptr) {
        check_first_word(first_word(text.substr(std::min(text.find('='), text.size()))),
                         line_number);
        if (lacks_tolerance(text.substr(keyword)))
            fail_on_line(numbers_name(reader), line_number, "the tolerance is missing");
        fail_on_line(numbers_name(reader), line_number);
    }
    reader.in_directive = true;
    reader.directive_line = line_number;
    reader.directive_numbers = text.substr(keyword);
    reader.numbers_at_hand = true;
    reader.decimal_commas = false;
    // The text has a line end after it, which is no digit.
    reader.comma_after_tolerance = atoms[0] == ',' && is_digit(atoms[1]);
    reader.any_word = false;
    reader.words_cut = 0;
    start_atoms(
        reader,
        std::string_view(atoms, static_cast<std::size_t>(text.data() + text.size() - atoms)),
        line_number);
}

// Fails for `word`, on line `line_number`, which is no element: it does not begin with a letter.
[[noreturn]] FENU_OUT_OF_LINE void fail_element(const restraint_reader& reader,
                                                std::string_view word, std::int64_t line_number) {
    fail_on_atoms(line_number, cat("the element ", shown(word), " does not begin with a letter",
                                   line_number == reader.directive_line && looks_decimal(reader)
                                       ? decimal_comma_hint(reader)
                                       : std::string_view()));
}

// Fails for `word`, the `index`th of a pair, which is no serial: it does not begin with a digit,
// as in C1 TO C2.
[[noreturn]] FENU_OUT_OF_LINE void fail_serial(const restraint_reader& reader, int index) {
    fail_on_atoms(reader.word_lines[index],
                  cat("the serial ", shown(reader.words[index]),
                      " does not begin with a digit; Crystals writes atoms as C(1)"));
}

// Fails when `serial`, the `index`th word of the pair, cut from the current line, is that of an
// atom whose symmetry operator is refused.
void check_operator(const restraint_reader& reader, int index, std::string_view serial) {
    if (reader.word_lines[index] != current_line(reader.lines)) return; // checked when carried
    for (const auto& refused : reader.refused_operators)
        if (refused.serial == serial.data()) fail_on_atoms(reader.word_lines[index], refused.why);
}

// Fails, atom by atom, for the first word of the pair or triple just cut that is no element or no
// serial, or the serial of an atom with a symmetry operator.
FENU_OUT_OF_LINE void check_pair(const restraint_reader& reader) {
    for (int i = 0; i < reader.words_per_restraint; ++i) {
        const std::string_view word = reader.words[i];
        if (i % 2 == 0 && !is_c_letter(word.front()))
            fail_element(reader, word, reader.word_lines[i]);
        if (i % 2 == 1 && !is_digit(word.front())) fail_serial(reader, i);
        if (i % 2 == 1) check_operator(reader, i, word);
    }
}

// Notes the place of `word`, the `index`th word of the pair or triple, from the places of its
// line, the current one.
FENU_OUT_OF_LINE void note_place(restraint_reader& reader, int index, std::string_view word) {
    const auto found = std::find_if(reader.placed_atoms.begin(), reader.placed_atoms.end(),
                                    [&](const auto& atom) { return atom.serial == word.data(); });
    reader.word_places[index] = found != reader.placed_atoms.end() ? found->place : atom_place{};
}

// Cuts words from the directive's current line until a pair is whole; false when the line runs
// out first.
bool cut_pair(restraint_reader& reader, dist_restraint& record) {
    // In locals: the compiler must take each character read for a possible change to what
    // `reader` holds, and would store and load its fields again at each word.
    const char* p = reader.rest;
    const char* const end = reader.rest_end;
    const std::int64_t line_number = current_line(reader.lines);
    int cut = reader.words_cut;
    const int wanted = reader.words_per_restraint;
    while (cut < wanted) {
        // The line's end stops both scans: the line reader leaves a line end after it.
        while (kind_of(*p) == between_words) ++p;
        if (p == end) {
            reader.rest = p;
            reader.words_cut = cut;
            return false;
        }
        const char* first = p;
        while (kind_of(*p) == in_word) ++p;
        std::string_view word(first, static_cast<std::size_t>(p - first));
        if (is_to(word)) continue;
        if (!reader.any_word) {
            check_first_word(word, line_number);
            check_numbers(reader);
            reader.any_word = true;
        }
        reader.words[cut] = word;
        reader.word_lines[cut] = line_number;
        ++cut;
    }
    reader.rest = p;
    reader.words_cut = 0;
    // An element begins with a letter; a serial, or the numbers' rest, does not. A serial
    // begins with a digit: C1 TO C2 is no pair of atoms but four words, of which C2 would be
    // taken for a serial.
    if (!is_c_letter(reader.words[0].front()) || !is_digit(reader.words[1].front()) ||
        !is_c_letter(reader.words[2].front()) || !is_digit(reader.words[3].front()) ||
        (wanted == 6 &&
         (!is_c_letter(reader.words[4].front()) || !is_digit(reader.words[5].front()))) ||
        !reader.refused_operators.empty())
        check_pair(reader);
    record.kind = reader.kind;
    record.line_number = reader.word_lines[wanted - 1];
    record.directive_line = reader.directive_line;
    record.distance = reader.distance;
    record.tolerance = reader.tolerance;
    atom_name* const atoms[3] = {&record.first, &record.second, &record.third};
    for (int a = 0; a < wanted / 2; ++a) {
        const int element = 2 * a, serial = element + 1; // the atom's words
        *atoms[a] = {reader.words[element], reader.words[serial], reader.word_lines[serial], {}};
        if (!reader.operators) continue;
        if (reader.word_lines[serial] == line_number)
            note_place(reader, serial, reader.words[serial]);
        atoms[a]->place = reader.word_places[serial];
    }
    if (wanted == 4) record.third = {};
    return true;
}

// Copies the words of an unfinished pair out of the line they stand in, which the next line
// replaces.
FENU_OUT_OF_LINE void carry_cut_words(restraint_reader& reader) {
    for (int i = 0; i < reader.words_cut; ++i) {
        // A serial's place is known by where it stands in its line, which is about to go.
        if (reader.operators && reader.word_lines[i] == current_line(reader.lines))
            note_place(reader, i, reader.words[i]);
        if (i % 2 == 1) check_operator(reader, i, reader.words[i]);
        std::string& copy = reader.carried[i];
        copy.assign(reader.words[i]); // a copy even of itself, for a pair over three lines
        reader.words[i] = copy;
    }
}

// `end_directive` for a directive that is refused, or faulty.
FENU_OUT_OF_LINE void end_unusual_directive(restraint_reader& reader) {
    if (reader.refused) { // its faults are reported already
        reader.refused = false;
        return;
    }
    if (reader.words_cut > 0) {
        // A serial's place that holds no serial tells more than the words left over.
        for (int i = 1; i < reader.words_cut; i += 2)
            if (!is_digit(reader.words[i].front())) fail_serial(reader, i);
        fail_on_atoms(reader.word_lines[0], reader.kind == restraint_kind::angle
                                                ? "words left over after the last atom triple"
                                                : "words left over after the last atom pair");
    }
    if (!reader.any_word) {
        check_numbers(reader);
        fail_on_atoms(reader.directive_line, "no atoms");
    }
}

// Ends the directive, failing when it named no atoms or left words over.
void end_directive(restraint_reader& reader) {
    reader.in_directive = false;
    if (reader.refused || reader.words_cut > 0 || !reader.any_word) end_unusual_directive(reader);
}

// Takes the command `line`: LIST 16 starts the restraints, and any other command starts lines
// of its own. Fails on a second LIST 16, which in Crystals replaces the first.
FENU_OUT_OF_LINE void take_command(restraint_reader& reader, std::string_view line) {
    reader.in_other_command = !is_list_16(line);
    const std::int64_t line_number = current_line(reader.lines);
    if (reader.operators && start_symmetry_command(reader.symmetry, line, line_number) &&
        reader.symmetry.in != symmetry_reader::command::list_1 && reader.first_operator_line != 0)
        fail_restraint("Error reading line ", line_number, ": it gives the symmetry after line ",
                       reader.first_operator_line,
                       ", whose operators Crystals would read by it; put the structure's "
                       "symmetry before LIST 16.");
    if (reader.in_other_command) return;
    if (reader.list_16_line != 0)
        fail_restraint("Error reading line ", line_number,
                       ": it starts a second LIST 16, after the one on line ", reader.list_16_line,
                       ", and in Crystals a LIST 16 replaces the one before; keep the one whose "
                       "restraints are wanted, or join the two into one.");
    reader.list_16_line = line_number;
}

// Takes `text`, a line that is no DIST directive, from its first word: it is counted as the
// directive it names, and within a LIST 16 list, where every line is a directive, one that
// names none is refused, as Crystals stops at it.
FENU_OUT_OF_LINE void take_other_directive(restraint_reader& reader, std::string_view text) {
    const int directive = directive_named(directive_word(text));
    if (directive >= 0) {
        ++reader.directives_met[directive];
        return;
    }
    if (reader.list_16_line == 0) return; // a file without commands: other lines pass
    // The first word, as much of it as a long line keeps.
    const std::string_view word = text.substr(0, std::min(text.find_first_of(" \t"), text.size()));
    fail_restraint("Error reading line ", current_line(reader.lines), ": ",
                   shown(word.substr(0, 12)), word.size() > 12 ? "..." : "",
                   " is no directive of LIST 16, and Crystals stops there; correct it, or make "
                   "the line a REM line.");
}

// `read_restraint`, but that it fails with `restraint_fault` on a fault of the input.
input_kind read_next(restraint_reader& reader, dist_restraint& record) {
    for (;;) {
        std::string_view line, text;
        bool passed_over = false; // lines between a directive and this one
        if (reader.in_directive) {
            if (cut_pair(reader, record)) return input_kind::restraint;
            // The line is used up; the directive, and its last pair, may go on in a CONT line,
            // also after empty and comment lines, as Crystals reads it. After a REM line, a CONT
            // line may continue the remark as well: that is refused rather than guessed.
            if (reader.words_cut > 0) carry_cut_words(reader);
            // The next read may move the DIST line, even at the input's end. The hint is told
            // from it first where a message may need it later, for a pair not yet whole or a
            // directive without atoms; a message on a later line of the directive must not
            // depend on how the input was read.
            if (reader.numbers_at_hand) {
                if (reader.words_cut > 0 || !reader.any_word)
                    reader.decimal_commas = looks_decimal(reader);
                reader.numbers_at_hand = false;
            }
            bool at_end = !next_line(reader.lines, line);
            text = without_leading_blanks(line);
            std::int64_t remark = 0;
            if (!at_end && (text.empty() || is_comment(line) || is_rem(text))) {
                remark = pass_over_blank_lines(reader.lines, line, text, at_end);
                passed_over = true;
            }
            if (at_end) {
                end_directive(reader);
                return input_kind::end_of_input;
            }
            if (std::size_t keyword = cont_keyword(text)) {
                if (reader.refused) continue; // a CONT line of a refused directive
                if (remark != 0) {
                    // The directive's own fault comes first: it does not come from this one.
                    if (!reader.any_word) note_numbers_fault(reader);
                    fail_cont_after_rem(reader, current_line(reader.lines), remark);
                }
                if (is_cut_short(reader.lines)) fail_too_long(current_line(reader.lines));
                check_no_break_space(reader, text);
                start_atoms(reader, text.substr(keyword), current_line(reader.lines));
                continue;
            }
            // The line is then read as any other, at the next call if the directive's end is
            // a fault.
            reader.replay = true;
            reader.replay_line = line;
            end_directive(reader);
            reader.replay = false;
        } else if (reader.replay) {
            reader.replay = false;
            line = reader.replay_line;
            text = without_leading_blanks(line);
        } else {
            if (!next_line(reader.lines, line)) return input_kind::end_of_input;
            text = without_leading_blanks(line);
        }
        if (is_command(line)) {
            take_command(reader, line);
            return input_kind::other_line;
        }
        // The lines of another command, as \HYDROGENS's DIST, are no restraints.
        if (reader.in_other_command) {
            if (reader.operators)
                read_symmetry_line(reader.symmetry, line, current_line(reader.lines));
            return input_kind::other_line;
        }
        restraint_kind kind = restraint_kind::distance;
        std::size_t keyword = dist_keyword(text);
        if (keyword == 0 && reader.angles && (keyword = angle_keyword(text)) != 0)
            kind = restraint_kind::angle;
        if (keyword == 0) {
            if (!text.empty() && !is_comment(line) && !is_comment(text))
                take_other_directive(reader, text);
            return input_kind::other_line;
        }
        ++(kind == restraint_kind::angle ? reader.angle_directives : reader.dist_directives);
        start_directive(reader, text, keyword, kind);
        // The lines passed over end a run of restraints, as any other line does.
        if (passed_over) return input_kind::other_line;
    }
}

} // namespace

restraint_reader::restraint_reader(std::istream& in, bool operators, bool angles)
    : lines(in), operators(operators), angles(angles) {}

namespace {

// The faults noted, one a line in the order of the input, the first max_faults_shown of them,
// then "... and N more faults.".
std::string faults_text(const restraint_reader& reader) {
    std::string message;
    for (const std::string& fault : reader.faults) {
        if (!message.empty()) message += '\n';
        message += fault;
    }
    const std::int64_t more = reader.fault_count - static_cast<std::int64_t>(reader.faults.size());
    if (more > 0) message += cat("\n... and ", more, " more faults.");
    return message;
}

} // namespace

input_kind read_restraint(restraint_reader& reader, dist_restraint& record) {
    try {
        return read_next(reader, record);
    } catch (const restraint_fault& fault) {
        note_fault(reader, fault);
        // What follows is read as if the faulty directive were left out: the rest of it, on
        // its line and its CONT lines, is passed over, unless its end was the fault.
        if (!reader.replay) {
            reader.in_directive = true;
            reader.refused = true;
            // No atoms, and a line end after them, as cut_pair needs; the line that held the
            // directive's atoms may be gone.
            static const char no_atoms[] = "\n";
            reader.rest = reader.rest_end = no_atoms;
            reader.words_cut = 0;
        }
        return input_kind::other_line;
    } catch (const error& failure) {
        // A failure that ends the reading, as a failed read: the faults before it are told too.
        if (!has_faults(reader)) throw;
        throw error(cat(faults_text(reader), "\n", failure.what()));
    }
}

void note_fault(restraint_reader& reader, const restraint_fault& fault) {
    if (reader.faults.size() < max_faults_shown) reader.faults.emplace_back(fault.what());
    ++reader.fault_count;
}

conversion_summary summary_of(const restraint_reader& reader, std::string_view form) {
    conversion_summary summary;
    summary.any_dist = reader.dist_directives > 0 || reader.angle_directives > 0;
    summary.takes_angles = reader.angles;
    std::vector<std::string> met;
    std::int64_t count = 0;
    for (std::size_t d = 0; d < directive_count; ++d) {
        const std::string_view name = list_16_directives[d];
        const std::int64_t n = reader.directives_met[d];
        if (n == 0 || name == "REM" || name == "CONTINUE" || name == "END") continue;
        met.push_back(cat(n, " ", name));
        count += n;
    }
    if (met.empty()) return summary;
    summary.note = "Note: ";
    for (std::size_t i = 0; i < met.size(); ++i) {
        if (i > 0) summary.note += i + 1 < met.size() ? ", " : " and ";
        summary.note += met[i];
    }
    summary.note +=
        cat(count == 1 ? " directive was" : " directives were", " not converted; the ", form,
            reader.angles ? " form takes DIST and ANGLES only." : " form takes DIST only.");
    return summary;
}

void report_faults(const restraint_reader& reader, std::string_view form) {
    if (reader.fault_count == 0) return;
    throw restraint_fault(faults_text(reader), summary_of(reader, form).note);
}

} // namespace fenu
