#include "restraint_input.hpp"

#include "error.hpp"
#include "number_input.hpp"
#include "scan_rules.hpp"

#include <array>   // std::array
#include <cstdint> // std::uint32_t
#include <cstring> // std::memchr, std::memcpy
#include <string>  // std::string, std::to_string

namespace fenu {

namespace {

bool is_letter(char c) {
    return static_cast<unsigned char>((c | 0x20) - 'a') < 26;
}

// The length of `keyword` (in upper case) spelt at the start of `text` in any letter case, with
// at least four of its letters and as many more as follow; 0 when its first four are not there.
std::size_t keyword_length(std::string_view text, std::string_view keyword) {
    if (text.size() < 4) return 0;
    // The first four at once: clearing the bit that tells a lower-case letter from its upper case
    // makes no other character a letter.
    std::uint32_t first = 0, wanted = 0;
    std::memcpy(&first, text.data(), sizeof first);
    std::memcpy(&wanted, keyword.data(), sizeof wanted);
    if ((first & 0xDFDFDFDF) != wanted) return 0;
    std::size_t n = 4;
    while (n < keyword.size() && n < text.size() && (text[n] & ~0x20) == keyword[n]) ++n;
    return n;
}

std::string_view without_blanks(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && is_c_blank(line[i])) ++i;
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
    // performance-critical: most lines hold one pair, and no comma at all.
    if (std::memchr(atoms.data(), ',', atoms.size()) != nullptr) check_symmetry(atoms, line_number);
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
    const char* atoms =
        read_distance_and_tolerance(text.substr(keyword), reader.distance, reader.tolerance);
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
    // In locals: the compiler must take each character read for a possible change to what
    // `reader` holds, and would store and load its fields again at each word.
    const char* p = reader.rest;
    const char* const end = reader.rest_end;
    const std::int64_t line_number = reader.lines.line_number;
    int held = reader.held;
    while (held < 4) {
        while (p != end && ends_word(*p)) ++p;
        if (p == end) {
            reader.rest = p;
            reader.held = held;
            return false;
        }
        const char* first = p;
        while (p != end && !ends_word(*p)) ++p;
        std::string_view word(first, static_cast<std::size_t>(p - first));
        if (is_to(word)) continue;
        if (!reader.any_word) {
            check_first_word(word, line_number);
            reader.any_word = true;
        }
        reader.words[held] = word;
        reader.word_lines[held] = line_number;
        ++held;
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
        std::string_view line, text;
        if (reader.in_directive) {
            if (cut_pair(reader, record)) return input_kind::restraint;
            // The line is used up; the directive, and its last pair, may go on in a CONT line.
            carry_held_words(reader);
            if (!next_line(reader.lines, line)) {
                end_directive(reader);
                return input_kind::end_of_input;
            }
            text = without_blanks(line);
            if (std::size_t keyword = cont_keyword(text)) {
                if (reader.lines.long_line) fail_too_long(reader.lines.line_number);
                start_atoms(reader, text.substr(keyword), reader.lines.line_number);
                continue;
            }
            end_directive(reader); // and the line is read as any other
        } else {
            if (!next_line(reader.lines, line)) return input_kind::end_of_input;
            text = without_blanks(line);
        }
        std::size_t keyword = dist_keyword(text);
        if (keyword == 0) return input_kind::other_line;
        start_directive(reader, text, keyword);
    }
}

} // namespace fenu
