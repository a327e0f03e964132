#include "gsas_output.hpp"

#include "error.hpp"
#include "restraint_input.hpp"
#include "restraint_output.hpp"
#include "scan_rules.hpp"

#include <cstdint>       // std::int64_t, std::uint64_t
#include <numeric>       // std::accumulate
#include <string>        // std::string
#include <string_view>   // std::string_view
#include <unordered_map> // std::unordered_map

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
// the rest of the word is its suffix, so 12A is 12 and A. Fails on a serial that does not begin
// with a number or one that does not fit an int, rather than wrap it.
int read_atom_number(const atom_name& atom, std::string_view& suffix) {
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
    suffix = std::string_view(p, static_cast<std::size_t>(end - p));
    return static_cast<int>(value);
}

// What follows the number of a serial that read_atom_number took, as the A of 12A.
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

// A word of up to seven characters, in upper case, packed into an integer with its length (all
// elements, and the letters after almost every serial's number); every longer one is
// long_word.
constexpr std::uint64_t long_word = ~std::uint64_t{0};

std::uint64_t word_key(std::string_view word) {
    if (word.size() > 7) return long_word;
    return std::accumulate(word.begin(), word.end(), std::uint64_t{word.size()},
                           [](std::uint64_t key, char c) {
                               return key << 8 | static_cast<unsigned char>(c_upper(c));
                           });
}

// An atom as first named in the file, with the keys of its element and of its serial's suffix.
struct named_atom {
    std::uint64_t element_key = 0, suffix_key = 0;
    std::string element, serial;
};

// GSAS names atoms by number alone: the atom that each number stands for, so that no two atoms
// of the file are written as one.
using atom_numbering = std::unordered_map<int, named_atom>;

// What a shared number leaves the user to do.
constexpr std::string_view numbering_advice =
    "; give each atom a serial of its own across elements, in the order of GSAS's atom list, "
    "or convert to topas";

// Fails when `number` stood for another atom earlier in the file (another element, or the
// same element with another `suffix` after the number, as C(12A) after C(12)), and otherwise
// makes it stand for `atom`.
void claim_number(atom_numbering& numbering, const atom_name& atom, int number,
                  std::string_view suffix, std::int64_t line_number) {
    // performance-critical (bench/README.md): most pairs name atoms seen before, whose element
    // and suffix two integer comparisons check.
    const std::uint64_t element_key = word_key(atom.element);
    const std::uint64_t suffix_key = word_key(suffix);
    auto [known, added] = numbering.try_emplace(number);
    named_atom& owner = known->second;
    if (added) {
        owner = {element_key, suffix_key, std::string(atom.element), std::string(atom.serial)};
        return;
    }
    if (element_key == owner.element_key && suffix_key == owner.suffix_key &&
        element_key != long_word && suffix_key != long_word)
        return;
    const bool same_element = same_text_in_any_case(owner.element, atom.element);
    if (same_element && same_text_in_any_case(suffix_of(owner.serial), suffix)) return;
    fail_on_line("atom numbers", line_number,
                 name_of(atom) + " has the number of " + name_of(owner.element, owner.serial) +
                     (same_element ? ", another atom" : ", an atom of another element") +
                     std::string(numbering_advice));
}

} // namespace

void output_gsas_constraints(std::istream& in, std::ostream& out) {
    restraint_reader reader(in);
    dist_restraint record;
    output_buffer output(out);
    atom_numbering numbering;
    // No atom has the number 0, so the first restraint always writes its "I" line.
    int previous_first = 0, previous_second = 0;

    for (;;) {
        input_kind kind = read_restraint(reader, record);
        if (kind == input_kind::end_of_input) return flush(output);
        if (kind == input_kind::other_line) continue;

        std::string_view first_suffix, second_suffix;
        const int first = read_atom_number(record.first, first_suffix);
        if (first < 1) fail_below_one(record.first, first);
        const int second = read_atom_number(record.second, second_suffix);
        if (second < 1) fail_below_one(record.second, second);
        if (first == second)
            fail_on_line("atom numbers", record.line_number,
                         name_of(record.first) + " and " + name_of(record.second) +
                             " have the same number, and GSAS names atoms by number" +
                             std::string(numbering_advice));
        claim_number(numbering, record.first, first, first_suffix, record.first.line_number);
        claim_number(numbering, record.second, second, second_suffix, record.second.line_number);

        if (first == previous_first && second == previous_second) {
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
    }
}

} // namespace fenu
