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

// The atom as a message names it.
std::string name_of(std::string_view element, std::string_view serial) {
    return shown(element) + "(" + shown(serial) + ")";
}

std::string name_of(const atom_name& atom) {
    return name_of(atom.element, atom.serial);
}

bool same_element(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (c_upper(a[i]) != c_upper(b[i])) return false;
    return true;
}

// An element in upper case packed into an integer with its length, for elements of up to seven
// characters (all that the periodic table has); every longer one is long_element.
constexpr std::uint64_t long_element = ~std::uint64_t{0};

std::uint64_t element_key(std::string_view element) {
    if (element.size() > 7) return long_element;
    return std::accumulate(element.begin(), element.end(), std::uint64_t{element.size()},
                           [](std::uint64_t key, char c) {
                               return key << 8 | static_cast<unsigned char>(c_upper(c));
                           });
}

// An atom as first named in the file, and its element's key.
struct named_atom {
    std::uint64_t key = 0;
    std::string element, serial;
};

// GSAS names atoms by number alone: the atom that each number stands for, so that no two atoms
// of the file are written as one.
using atom_numbering = std::unordered_map<int, named_atom>;

// Fails when `number` stood for an atom of another element earlier in the file, and otherwise
// makes it stand for `atom`.
void claim_number(atom_numbering& numbering, const atom_name& atom, int number,
                  std::int64_t line_number) {
    // performance-critical (bench/README.md): most pairs name atoms seen before, whose element
    // one integer comparison checks.
    const std::uint64_t key = element_key(atom.element);
    auto [known, added] = numbering.try_emplace(number);
    named_atom& owner = known->second;
    if (added) {
        owner = {key, std::string(atom.element), std::string(atom.serial)};
        return;
    }
    if (key == owner.key && key != long_element) return;
    if (!same_element(owner.element, atom.element))
        fail_on_line("atom numbers", line_number,
                     name_of(atom) + " has the number of " + name_of(owner.element, owner.serial) +
                         ", an atom of another element");
}

} // namespace

void output_gsas_constraints(std::istream& in, std::ostream& out) {
    restraint_reader reader(in);
    dist_restraint record;
    output_buffer output(out);
    atom_numbering numbering;
    // No pair before the first restraint, so that it writes its "I" line whatever its atoms.
    bool have_previous = false;
    int previous_first = 0, previous_second = 0;

    for (;;) {
        input_kind kind = read_restraint(reader, record);
        if (kind == input_kind::end_of_input) return flush(output);
        if (kind == input_kind::other_line) continue;

        const int first = read_atom_number(record.first);
        const int second = read_atom_number(record.second);
        if (first == second)
            fail_on_line("atom numbers", record.line_number,
                         name_of(record.first) + " and " + name_of(record.second) +
                             " have the same number, and GSAS names atoms by number");
        claim_number(numbering, record.first, first, record.first.line_number);
        claim_number(numbering, record.second, second, record.second.line_number);

        if (have_previous && first == previous_first && second == previous_second) {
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
        have_previous = true;
        previous_first = first;
        previous_second = second;
    }
}

} // namespace fenu
