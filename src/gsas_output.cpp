// SPDX-License-Identifier: MIT
// Writes distance restraints as answers to GSAS EXPEDT's bond restraint menu.
#include "gsas_output.hpp"

#include "error.hpp"
#include "out_of_line.hpp" // FENU_OUT_OF_LINE
#include "restraint_input.hpp"
#include "restraint_output.hpp"
#include "scan_rules.hpp"

#include <cstdint>       // std::int64_t, std::uint64_t
#include <string>        // std::string
#include <string_view>   // std::string_view
#include <unordered_map> // std::unordered_map
#include <utility>       // std::pair
#include <vector>        // std::vector

namespace fenu {

namespace {

// The atom as a message names it.
std::string name_of(std::string_view element, std::string_view serial) {
    return shown(element) + "(" + shown(serial) + ")";
}

// Fails for an atom whose number is below 1: GSAS numbers atoms from 1.
[[noreturn]] void fail_below_one(const atom_name& atom, int number) {
    fail_on_line("atom numbers", atom.line_number,
                 name_of(atom) + " has the number " + std::to_string(number) +
                     ", and GSAS numbers atoms from 1");
}

// `read_atom_number` for a serial of more than nine characters, or one that begins with no digit.
FENU_OUT_OF_LINE int read_long_atom_number(const atom_name& atom) {
    const char* p = atom.serial.data();
    const char* const end = p + atom.serial.size();
    const bool negative = p != end && *p == '-';
    if (p != end && (*p == '+' || *p == '-')) ++p;
    if (p == end || !is_digit(*p)) fail_on_line("atom numbers", atom.line_number);
    constexpr std::int64_t past_int = std::int64_t{1} << 31;
    std::int64_t value = 0;
    for (; p != end && is_digit(*p); ++p) {
        value = value * 10 + (*p - '0');
        if (value > past_int) fail_on_line("atom numbers", atom.line_number);
    }
    if (negative) value = -value;
    if (value >= past_int) fail_on_line("atom numbers", atom.line_number);
    return static_cast<int>(value);
}

// Reads the start of a serial as sscanf's "%d" does: an optional sign and at least one digit;
// the rest of the word is ignored, so 12A is 12. Fails on a serial that does not begin with a
// number or one that does not fit an int, rather than wrap it.
int read_atom_number(const atom_name& atom) {
    const char* p = atom.serial.data();
    const char* const end = p + atom.serial.size();
    // performance-critical: a serial of up to nine digits and letters, which the reader has
    // begun with a digit, fits an int.
    if (atom.serial.size() > 9 || !is_digit(*p)) return read_long_atom_number(atom);
    int value = 0;
    for (; p != end && is_digit(*p); ++p) value = value * 10 + (*p - '0');
    return value;
}

// What follows the number of a serial, as the A of 12A: it tells atoms of one number apart.
std::string_view suffix_of(std::string_view serial) {
    std::size_t i = serial[0] == '+' || serial[0] == '-' ? 1 : 0;
    while (i < serial.size() && is_digit(serial[i])) ++i;
    return serial.substr(i);
}

bool same_text_in_any_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (c_upper(a[i]) != c_upper(b[i])) return false;
    return true;
}

// The element and the serial of the atom first named with a number, as typed, held small,
// since a file may name millions: a word of up to seven bytes (every element, and almost every
// serial) is packed into an integer with its length; a longer one is kept in `long_words`, and
// its integer is its place and length there, marked. An element 0 marks a number not yet
// claimed.
struct atom_owner {
    std::uint64_t element = 0, serial = 0;
};

// The atoms already numbered: by number in `low` for the numbers that Crystals gives (1 to
// 9999, and more), which then cost an index rather than a hash, and the rest in `high`.
struct atom_numbering {
    std::vector<atom_owner> low;
    std::unordered_map<int, atom_owner> high;
    std::string long_words; ///< the longer words, one after another
    bool advised = false;   ///< a fault has told what to do about a shared number
};

// Numbers below this are held in `low`, which grows to the largest of them in powers of two:
// at most 256 KiB.
constexpr int low_numbers = 16384;

// `owner_of` for a number that `low` does not reach yet, or one above low_numbers.
FENU_OUT_OF_LINE atom_owner& new_owner_of(atom_numbering& numbering, int number) {
    if (number >= low_numbers) return numbering.high[number];
    std::size_t size = 1024;
    while (size <= static_cast<std::size_t>(number)) size *= 2;
    numbering.low.resize(size);
    return numbering.low[static_cast<std::size_t>(number)];
}

// The owner of `number`, unclaimed when the number is new.
atom_owner& owner_of(atom_numbering& numbering, int number) {
    // performance-critical (bench/README.md): an index into a table, not a hash.
    const auto index = static_cast<std::size_t>(number);
    if (index < numbering.low.size()) return numbering.low[index];
    return new_owner_of(numbering, number);
}

// Makes `number` unclaimed again.
void release(atom_numbering& numbering, int number) {
    if (number < low_numbers)
        numbering.low[static_cast<std::size_t>(number)] = {};
    else
        numbering.high.erase(number);
}

constexpr std::size_t packed_size = 7;
// The longest element or serial that is numbered.
constexpr std::size_t max_word_size = 32;
static_assert(max_word_size < 256, "a long word's length is held in a byte");
constexpr std::uint64_t long_mark = std::uint64_t{0xFF} << 56;

// `word`, of 1 to packed_size bytes, packed with its length: never 0.
std::uint64_t packed(std::string_view word) {
    std::uint64_t bits = std::uint64_t{word.size()} << 56;
    for (std::size_t i = 0; i < word.size(); ++i)
        bits |= std::uint64_t{static_cast<unsigned char>(word[i])} << (8 * i);
    return bits;
}

std::uint64_t kept(atom_numbering& numbering, std::string_view word) {
    if (word.size() <= packed_size) return packed(word);
    const std::uint64_t place = numbering.long_words.size();
    numbering.long_words += word;
    return long_mark | place << 8 | word.size();
}

// The word that `bits` holds, in `text` when it is packed.
std::string_view unpacked(const atom_numbering& numbering, std::uint64_t bits,
                          char (&text)[packed_size]) {
    if ((bits & long_mark) == long_mark)
        return std::string_view(numbering.long_words).substr((bits & ~long_mark) >> 8, bits & 0xFF);
    const std::size_t size = bits >> 56;
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>(bits >> (8 * i));
    return {text, size};
}

// What a shared number leaves the user to do: told with the first such fault, which the others
// follow.
std::string_view numbering_advice(atom_numbering& numbering) {
    if (numbering.advised) return {};
    numbering.advised = true;
    return "; name the GSAS experiment file after gsas, as in gsas phase.EXP, to number the atoms "
           "as it does, give each atom a serial of its own across elements, or convert to topas";
}

// True when `owner` is `atom` as it was written then: so most pairs name atoms seen before.
bool is_owner(const atom_owner& owner, const atom_name& atom) {
    return atom.element.size() <= packed_size && atom.serial.size() <= packed_size &&
           packed(atom.element) == owner.element && packed(atom.serial) == owner.serial;
}

// `claim_number` for an atom that is not written as the owner of `number` was, or a new one.
FENU_OUT_OF_LINE bool claim_other(atom_numbering& numbering, atom_owner& owner,
                                  const atom_name& atom) {
    if (owner.element == 0) {
        // Each atom's words are held to the end: a bound on them bounds the memory it takes.
        for (auto [word, what] :
             {std::pair{atom.element, "element"}, std::pair{atom.serial, "serial"}})
            if (word.size() > max_word_size)
                fail_on_line("atom numbers", atom.line_number,
                             std::string("the ") + what + " " +
                                 shown(word.substr(0, max_word_size)) + "... is longer than " +
                                 std::to_string(max_word_size) +
                                 " characters, which GSAS numbering does not hold; Crystals "
                                 "writes atoms as C(12A)");
        owner.element = kept(numbering, atom.element);
        owner.serial = kept(numbering, atom.serial);
        return true;
    }
    char element_text[packed_size], serial_text[packed_size];
    const std::string_view owner_element = unpacked(numbering, owner.element, element_text);
    const std::string_view owner_serial = unpacked(numbering, owner.serial, serial_text);
    const bool same_element = same_text_in_any_case(owner_element, atom.element);
    if (same_element && same_text_in_any_case(suffix_of(owner_serial), suffix_of(atom.serial)))
        return false;
    fail_on_line("atom numbers", atom.line_number,
                 name_of(atom) + " has the number of " + name_of(owner_element, owner_serial) +
                     (same_element ? ", another atom" : ", an atom of another element") +
                     std::string(numbering_advice(numbering)));
}

// Fails when `number` stood for another atom earlier in the file (another element, or the
// same element with other letters after the number, as C(12A) after C(12)), and otherwise
// makes it stand for `atom`. True when the number is new.
bool claim_number(atom_numbering& numbering, const atom_name& atom, int number) {
    atom_owner& owner = owner_of(numbering, number);
    // performance-critical (bench/README.md): two integer comparisons.
    if (is_owner(owner, atom)) return false;
    return claim_other(numbering, owner, atom);
}

// Writes the GSAS lines for every restraint of `in`, with `number_pair(record, first, second)`
// giving the numbers of each pair's atoms, or failing.
template <class NumberPair>
conversion_summary write_gsas_restraints(std::istream& in, std::ostream& out,
                                         NumberPair number_pair) {
    restraint_reader reader(in);
    dist_restraint record;
    output_buffer output(out);
    // No atom has the number 0, so the first restraint always writes its "I" line.
    int previous_first = 0, previous_second = 0;
    restraint_number previous_distance, previous_tolerance;

    for (;;) {
        input_kind kind = read_restraint(reader, record);
        if (kind == input_kind::end_of_input) return finish(output, reader, "gsas");
        if (kind == input_kind::other_line) continue;

        int first = 0, second = 0;
        try {
            number_pair(record, first, second);
        } catch (const restraint_fault& fault) {
            note_fault(reader, fault);
            continue;
        }
        // After a fault the restraints are checked, and no more written.
        if (has_faults(reader)) continue;
        // A repeated pair with other numbers is a restraint of its own, whose target value
        // a bare "Y" would lose.
        if (first == previous_first && second == previous_second &&
            same_as_written(record.distance, previous_distance) &&
            same_as_written(record.tolerance, previous_tolerance)) {
            put_text(output, "Y\n");
            continue;
        }
        // The numbers at their longest and the 8 characters of fixed text, with some to spare.
        char* p = start_line(output, 2 * max_fixed_size + 2 * max_integer_size + 16);
        p = write_number(write_text(p, "I "), record.distance);
        p = write_number(write_text(p, " "), record.tolerance);
        p = write_integer(write_text(p, " "), first);
        p = write_integer(write_text(p, " "), second);
        end_line(output, write_text(p, "\nY\n"));
        previous_first = first;
        previous_second = second;
        previous_distance = record.distance;
        previous_tolerance = record.tolerance;
    }
}

} // namespace

conversion_summary output_gsas_constraints(std::istream& in, std::ostream& out) {
    atom_numbering numbering;
    return write_gsas_restraints(
        in, out, [&](const dist_restraint& record, int& first, int& second) {
            first = read_atom_number(record.first);
            if (first < 1) fail_below_one(record.first, first);
            second = read_atom_number(record.second);
            if (second < 1) fail_below_one(record.second, second);
            if (first == second)
                fail_on_line("atom numbers", record.line_number,
                             name_of(record.first) + " and " + name_of(record.second) +
                                 " have the same number, and GSAS names atoms by number" +
                                 std::string(numbering_advice(numbering)));
            // A faulty pair claims no number: what follows is checked as if it were left out.
            const bool claimed = claim_number(numbering, record.first, first);
            try {
                claim_number(numbering, record.second, second);
            } catch (const restraint_fault&) {
                if (claimed) release(numbering, first);
                throw;
            }
        });
}

conversion_summary output_gsas_by_atom_list(std::istream& in, std::ostream& out,
                                            const atom_list& atoms) {
    return write_gsas_restraints(
        in, out, [&](const dist_restraint& record, int& first, int& second) {
            const listed_pair pair = atoms_of_pair(atoms, record, "atom numbers");
            first = pair.first->number;
            second = pair.second->number;
        });
}

} // namespace fenu
