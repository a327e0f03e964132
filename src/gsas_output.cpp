#include "gsas_output.hpp"

#include "error.hpp"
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

std::string name_of(const atom_name& atom) {
    return name_of(atom.element, atom.serial);
}

// Fails for an atom whose number is below 1: GSAS numbers atoms from 1.
[[noreturn]] void fail_below_one(const atom_name& atom, int number) {
    fail_on_line("atom numbers", atom.line_number,
                 name_of(atom) + " has the number " + std::to_string(number) +
                     ", and GSAS numbers atoms from 1");
}

// Reads the start of a serial as sscanf's "%d" does: an optional sign and at least one digit;
// the rest of the word is ignored, so 12A is 12. Fails on a serial that does not begin with a
// number or one that does not fit an int, rather than wrap it.
int read_atom_number(const atom_name& atom) {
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

// The atoms already numbered, held small, since a file may name millions: for each number,
// the element and the serial of the atom first named with it, as typed. A word of up to seven
// bytes (every element, and almost every serial) is packed into an integer with its length;
// a longer one is kept in `long_words`, and its integer is its place there, marked.
struct atom_numbering {
    std::unordered_map<int, std::pair<std::uint64_t, std::uint64_t>> atoms;
    std::vector<std::string> long_words;
};

constexpr std::size_t packed_size = 7;
constexpr std::uint64_t long_mark = std::uint64_t{0xFF} << 56;

// `word`, of at most packed_size bytes, packed with its length.
std::uint64_t packed(std::string_view word) {
    std::uint64_t bits = std::uint64_t{word.size()} << 56;
    for (std::size_t i = 0; i < word.size(); ++i)
        bits |= std::uint64_t{static_cast<unsigned char>(word[i])} << (8 * i);
    return bits;
}

std::uint64_t kept(atom_numbering& numbering, std::string_view word) {
    if (word.size() <= packed_size) return packed(word);
    numbering.long_words.emplace_back(word);
    return long_mark | (numbering.long_words.size() - 1);
}

// The word that `bits` holds, in `text` when it is packed.
std::string_view unpacked(const atom_numbering& numbering, std::uint64_t bits,
                          char (&text)[packed_size]) {
    if ((bits & long_mark) == long_mark) return numbering.long_words[bits & ~long_mark];
    const std::size_t size = bits >> 56;
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>(bits >> (8 * i));
    return {text, size};
}

// What a shared number leaves the user to do.
constexpr std::string_view numbering_advice =
    "; name the GSAS experiment file after gsas, as in gsas phase.EXP, to number the atoms as "
    "it does, give each atom a serial of its own across elements, or convert to topas";

// Fails when `number` stood for another atom earlier in the file (another element, or the
// same element with other letters after the number, as C(12A) after C(12)), and otherwise
// makes it stand for `atom`. True when the number is new.
bool claim_number(atom_numbering& numbering, const atom_name& atom, int number) {
    auto [known, added] = numbering.atoms.try_emplace(number);
    auto& [element, serial] = known->second;
    if (added) {
        element = kept(numbering, atom.element);
        serial = kept(numbering, atom.serial);
        return true;
    }
    // performance-critical (bench/README.md): most pairs name atoms seen before, as they were
    // written then, which two integer comparisons check.
    if (atom.element.size() <= packed_size && atom.serial.size() <= packed_size &&
        packed(atom.element) == element && packed(atom.serial) == serial)
        return false;
    char element_text[packed_size], serial_text[packed_size];
    const std::string_view owner_element = unpacked(numbering, element, element_text);
    const std::string_view owner_serial = unpacked(numbering, serial, serial_text);
    const bool same_element = same_text_in_any_case(owner_element, atom.element);
    if (same_element && same_text_in_any_case(suffix_of(owner_serial), suffix_of(atom.serial)))
        return false;
    fail_on_line("atom numbers", atom.line_number,
                 name_of(atom) + " has the number of " + name_of(owner_element, owner_serial) +
                     (same_element ? ", another atom" : ", an atom of another element") +
                     std::string(numbering_advice));
}

// The number that `atoms` gives the atom, by its label; fails when the phase has no such atom.
// `key` is room for the label's key, kept from one call to the next.
int number_by_label(const gsas_atom_list& atoms, const atom_name& atom, std::string& key) {
    key.clear();
    append_label_key(atom.element, key);
    append_label_key(atom.serial, key);
    const auto found = atoms.number_of.find(key);
    if (found == atoms.number_of.end())
        fail_on_line("atom numbers", atom.line_number,
                     name_of(atom) + " is not in phase " + std::to_string(atoms.phase) + " of " +
                         atoms.file_name);
    return found->second;
}

// Writes the GSAS lines for every restraint of `in`, with `number_pair(record, first, second)`
// giving the numbers of each pair's atoms, or failing.
template <class NumberPair>
void write_gsas_restraints(std::istream& in, std::ostream& out, NumberPair number_pair) {
    restraint_reader reader(in);
    dist_restraint record;
    output_buffer output(out);
    // No atom has the number 0, so the first restraint always writes its "I" line.
    int previous_first = 0, previous_second = 0;
    restraint_number previous_distance, previous_tolerance;

    for (;;) {
        input_kind kind = read_restraint(reader, record);
        if (kind == input_kind::end_of_input) return finish(output, reader);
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
        p = write_cached_number(output, write_text(p, "I "), record.distance);
        p = write_cached_number(output, write_text(p, " "), record.tolerance);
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

void output_gsas_constraints(std::istream& in, std::ostream& out) {
    atom_numbering numbering;
    write_gsas_restraints(in, out, [&](const dist_restraint& record, int& first, int& second) {
        first = read_atom_number(record.first);
        if (first < 1) fail_below_one(record.first, first);
        second = read_atom_number(record.second);
        if (second < 1) fail_below_one(record.second, second);
        if (first == second)
            fail_on_line("atom numbers", record.line_number,
                         name_of(record.first) + " and " + name_of(record.second) +
                             " have the same number, and GSAS names atoms by number" +
                             std::string(numbering_advice));
        // A faulty pair claims no number: what follows is checked as if it were left out.
        const bool claimed = claim_number(numbering, record.first, first);
        try {
            claim_number(numbering, record.second, second);
        } catch (const restraint_fault&) {
            if (claimed) numbering.atoms.erase(first);
            throw;
        }
    });
}

void number_pair_by_label(const gsas_atom_list& atoms, const dist_restraint& record, int& first,
                          int& second, std::string& key) {
    first = number_by_label(atoms, record.first, key);
    second = number_by_label(atoms, record.second, key);
    if (first == second)
        fail_on_line("atom numbers", record.line_number,
                     name_of(record.first) + " and " + name_of(record.second) +
                         " are one atom, number " + std::to_string(first) + " of phase " +
                         std::to_string(atoms.phase) + " of " + atoms.file_name);
}

void output_gsas_by_atom_list(std::istream& in, std::ostream& out, const gsas_atom_list& atoms) {
    std::string key;
    write_gsas_restraints(in, out, [&](const dist_restraint& record, int& first, int& second) {
        number_pair_by_label(atoms, record, first, second, key);
    });
}

} // namespace fenu
