// SPDX-License-Identifier: MIT
// Writes distance restraints into a copy of a GSAS experiment file: the bond restraint records
// of its restraint histogram, and the file's other records as they stood.
#include "exp_output.hpp"

#include "atom_list.hpp"         // atoms_of_pair
#include "crystals_symmetry.hpp" // crystals_symmetry
#include "error.hpp"
#include "restraint_input.hpp"
#include "restraint_output.hpp"
#include "scan_rules.hpp"
#include "symmetry.hpp" // operation, symmetry_list, gsas_fields_of

#include <algorithm> // std::copy_n, std::count_if, std::fill, std::min, std::stable_sort, std::transform
#include <array>       // std::array
#include <charconv>    // std::to_chars, std::from_chars
#include <cstddef>     // std::size_t
#include <cstdint>     // std::int64_t, std::uint32_t
#include <cstring>     // std::memcmp, std::memcpy
#include <iterator>    // std::back_inserter
#include <map>         // std::map
#include <string>      // std::string
#include <string_view> // std::string_view
#include <tuple>       // std::tie
#include <utility>     // std::move, std::pair, std::swap
#include <vector>      // std::vector

namespace fenu {

namespace {

constexpr std::size_t key_size = 12;

// A record's line end, as GSAS writes it on every system, and the room that a record takes.
constexpr std::string_view record_end = "\r\n";
constexpr std::size_t line_size = record_size + record_end.size();

// The most restraints that four hexadecimal digits number.
constexpr int max_restraints = 0xFFFF;

// The most histograms that GSAS's two-digit numbers allow.
constexpr int max_histograms = 99;

// A record's key, columns 1-12, blanks where the record is shorter.
using record_key = std::array<char, key_size>;

record_key key_of(std::string_view record) {
    record_key key;
    key.fill(' ');
    std::copy_n(record.data(), std::min(record.size(), key_size), key.data());
    return key;
}

bool same_key(std::string_view record, std::string_view key) {
    return key_of(record) == key_of(key);
}

// The key of histogram `histogram`'s record named `name`, as in "HST  2 NBNDS".
std::string histogram_key(int histogram, std::string_view name) {
    return cat("HST ", histogram < 10 ? " " : "", histogram, name);
}

// Writes `value` right-aligned in `width` columns at `p`, as Fortran's I format writes it, and
// returns the end; the caller has checked that it fits.
char* put_integer(char* p, long value, std::size_t width) {
    char digits[24];
    const char* last = std::to_chars(digits, digits + sizeof digits, value).ptr;
    const auto size = static_cast<std::size_t>(last - digits);
    for (std::size_t i = size; i < width; ++i) *p++ = ' ';
    return write_text(p, std::string_view(digits, size));
}

// Writes `value`'s digits, and its sign, so that they end at `end`, over what stands before.
void digits_ending_at(char* end, long value) {
    unsigned long magnitude =
        value < 0 ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    do {
        *--end = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) *--end = '-';
}

std::string integer_columns(long value, std::size_t width) {
    char text[32];
    return std::string(text, put_integer(text, value, width));
}

// `value`, from 0 to 0xFFFF, in four upper-case hexadecimal digits.
char* put_hexadecimal_4(char* p, int value) {
    for (int place = 3; place >= 0; --place, value /= 16) p[place] = "0123456789ABCDEF"[value % 16];
    return p + 4;
}

// The value of an F field of `decimals` decimals as GSAS reads it: as written where it has a
// point, else its digits in those decimals (thousandths for F6.3).
double fixed_field(std::string_view field, int decimals = 3) {
    field = trimmed(field);
    double value = 0;
    if (field.empty()) return 0;
    std::from_chars(field.data(), field.data() + field.size(), value);
    if (field.find('.') != std::string_view::npos) return value;
    for (int i = 0; i < decimals; ++i) value /= 10;
    return value;
}

// Where the second atom of a bond restraint lies from the first: the symmetry operator (ISYM),
// the centring (ILATT) and the cell, as the record's fields give them.
struct relative_place {
    int operation = 1;
    int lattice = 0;
    int cell[3] = {};
};

// True when `place` is the first atom's own: the identity, no centring, the same cell.
bool is_own_place(const relative_place& place) {
    return place.operation == 1 && place.lattice == 0 && place.cell[0] == 0 && place.cell[1] == 0 &&
           place.cell[2] == 0;
}

// A bond as the restraints name it: the phase, the two atoms and where the second lies from
// the first.
struct bond {
    int phase = 0;
    int first = 0, second = 0;
    relative_place place;

    friend bool operator<(const bond& a, const bond& b) {
        return std::tie(a.phase, a.first, a.second, a.place.operation, a.place.lattice,
                        a.place.cell[0], a.place.cell[1], a.place.cell[2]) <
               std::tie(b.phase, b.first, b.second, b.place.operation, b.place.lattice,
                        b.place.cell[0], b.place.cell[1], b.place.cell[2]);
    }
};

// The symmetry by which the restraints' operators are written: GSAS's list for the phase, and
// whether the input's list in force is the same group, checked once for each list.
struct symmetry_lists {
    const atom_list* atoms = nullptr;
    std::string gsas_symbol; // the phase's SG SYM
    symmetry_list gsas;
    bool gsas_known = false;
    std::int64_t checked = -1; // the line of the input's list that `refusal` is for
    std::string refusal;       // why no operator can be written, or empty
    bool told = false;         // `refusal` has been reported
};

// The GSAS record's fields of `place`.
gsas_fields fields_of(const relative_place& place) {
    return {place.operation, place.lattice, {place.cell[0], place.cell[1], place.cell[2]}};
}

// `b` named so that the same bond named either way round is one: the first atom as seen from
// the second lies where the inverse operation takes it.
bond normalized(bond b, const symmetry_lists& lists) {
    if (b.place.operation == 1 && b.place.lattice == 0) {
        auto opposite = [](const int(&cell)[3]) {
            return std::array<int, 3>{-cell[0], -cell[1], -cell[2]};
        };
        const std::array<int, 3> cell = {b.place.cell[0], b.place.cell[1], b.place.cell[2]};
        if (b.first > b.second || (b.first == b.second && cell < opposite(b.place.cell))) {
            std::swap(b.first, b.second);
            const std::array<int, 3> other = opposite(b.place.cell);
            std::copy(other.begin(), other.end(), b.place.cell);
        }
        return b;
    }
    // An operator that the phase's list does not name is kept as named.
    operation op;
    gsas_fields back;
    if (!lists.gsas_known || !gsas_operation(lists.gsas, fields_of(b.place), op) ||
        !gsas_fields_of(lists.gsas, inverse(op), back))
        return b;
    const bond other = {
        b.phase,
        b.second,
        b.first,
        {back.symmetry, back.lattice, {back.cells[0], back.cells[1], back.cells[2]}}};
    return other < b ? other : b;
}

// A bond restraint record's fields, columns 13-52, as GSAS reads them: (I3, 2I5, 5I3, 2F6.3).
struct bond_restraint {
    bond named; // as the record names it
    double distance = 0, tolerance = 0;
};

bond_restraint bond_restraint_of(std::string_view fields) {
    int ints[8] = {};
    constexpr std::size_t widths[8] = {3, 5, 5, 3, 3, 3, 3, 3};
    std::size_t at = 0;
    for (int i = 0; i < 8; ++i) {
        std::string_view field = trimmed(fields.substr(std::min(at, fields.size()), widths[i]));
        const bool negative = !field.empty() && field[0] == '-';
        ints[i] = integer_field(field.substr(negative ? 1 : 0));
        if (negative) ints[i] = -ints[i];
        at += widths[i];
    }
    bond_restraint restraint;
    restraint.named = {ints[0], ints[1], ints[2], {ints[3], ints[4], {ints[5], ints[6], ints[7]}}};
    restraint.distance = fixed_field(fields.substr(std::min(at, fields.size()), 6));
    restraint.tolerance = fixed_field(fields.substr(std::min(at + 6, fields.size()), 6));
    return restraint;
}

// `value` in `width` columns as GSAS reads it back, right-aligned in `columns`: its shortest
// decimal text, with `decimals` decimals where it has fewer and they fit, as GSAS writes them
// (F6.3 for a distance, F10.2 for an angle). False when the columns cannot hold it exactly.
bool in_columns(const restraint_number& number, std::size_t width, std::size_t decimals,
                char* columns) {
    // Room for the longest fixed text, its point, and the zeros that the columns take.
    char text[max_fixed_size + 16];
    auto size = static_cast<std::size_t>(write_shortest(text, number, shortest_form::fixed) - text);
    const void* point = std::memchr(text, '.', size);
    const std::size_t point_at =
        point != nullptr ? static_cast<std::size_t>(static_cast<const char*>(point) - text) : size;
    if (point == nullptr) text[size++] = '.';
    while (size - point_at - 1 < decimals && size < width) text[size++] = '0';
    const char* start = text;
    if (size > width && text[0] == '0') { // .00015, as GSAS reads it
        ++start;
        --size;
    }
    if (size > width) return false;
    std::fill(columns, columns + width, ' ');
    std::memcpy(columns + width - size, start, size);
    return true;
}

// `number` in the fewest digits that read back as it, for a message.
std::string shortest_text(const restraint_number& number) {
    char text[max_fixed_size];
    return std::string(text, write_shortest(text, number, shortest_form::general));
}

// A restraint of the input as the copy holds it.
struct new_restraint {
    bond named;  // as the input names it
    bond normal; // as `normalized` names it
    char distance[6], tolerance[6];
    double distance_value = 0, tolerance_value = 0;
    std::int64_t line_number = 0;
    bool written_already = false; // a record of the file is this restraint, and stays
};

// The six columns of a directive's numbers, made once for the directive.
struct directive_numbers {
    std::int64_t line = 0; // the directive's line, or 0 before the first
    bool fit = false;
    char distance[6], tolerance[6];
    double distance_value = -1, tolerance_value = -1; // of the columns, when they fit
};

// Fails, naming `number`, when the `Width` columns of a record cannot hold it with `decimals`
// decimals: six of a bond record (F6.3), ten of an angle record (F10.2).
template <std::size_t Width>
void check_columns(const restraint_number& number, std::string_view which, std::int64_t line_number,
                   std::size_t decimals, char (&columns)[Width]) {
    if (in_columns(number, Width, decimals, columns)) return;
    const bool angle = Width == 10;
    fail_on_line(angle ? "angle and tolerance" : "distance and tolerance", line_number,
                 cat(which, " ", shortest_text(number), " does not fit the ",
                     angle ? "ten columns of a GSAS angle restraint record"
                           : "six columns of a GSAS restraint record",
                     " exactly; round it to fewer digits"));
}

// The atom as the input writes it with its place: "O(5,-3,1,0,0,1)", or "O(5)" where it is the
// atom itself.
std::string name_with_place(const atom_name& atom) {
    const atom_place& p = atom.place;
    if (is_translation(p) && p.cell[0] == 0 && p.cell[1] == 0 && p.cell[2] == 0)
        return name_of(atom);
    return cat(shown(atom.element), '(', shown(atom.serial), ',', p.symmetry, ',', p.lattice, ',',
               p.cell[0], ',', p.cell[1], ',', p.cell[2], ')');
}

// Why the operators of the input's `crystals` list cannot be written with `lists`' GSAS list, as
// the end of a message about `atom`; empty when they can.
std::string refusal_of(const crystals_symmetry& crystals, const symmetry_lists& lists) {
    const std::string& place = lists.atoms->place;
    if (!crystals.fault.empty()) return crystals.fault;
    if (lists.gsas_symbol.empty()) return cat(", and ", place, " names no space group");
    if (!lists.gsas_known)
        return cat(", and the space group ", shown(lists.gsas_symbol), " of ", place,
                   " is none whose operators fenu knows as GSAS lists them");
    if (group_of(crystals.list) != group_of(lists.gsas))
        return cat(", and ", crystals.source,
                   crystals.list.name != crystals.source ? cat(" (", shown(crystals.list.name), ")")
                                                         : std::string(),
                   " is not the space group ", shown(lists.gsas_symbol), " of ", place,
                   " operation for operation; give the two one space group in one setting");
    return {};
}

// The operation of `atom` in `crystals`' list; fails when its S or L is not in the list.
operation operation_of(const crystals_symmetry& crystals, const atom_name& atom) {
    const atom_place& p = atom.place;
    const symmetry_list& list = crystals.list;
    const int count = static_cast<int>(list.operators.size());
    if (p.symmetry == 0 || p.symmetry > count || p.symmetry < -count)
        fail_on_line("atoms", atom.line_number,
                     cat(name_with_place(atom), " names symmetry operator ", p.symmetry, ", and ",
                         crystals.source, " has ", count, count == 1 ? " operator" : " operators",
                         ": S is 1 to ", count, " or -1 to -", count));
    const int centring = static_cast<int>(list.centring.size());
    if (p.lattice < 1 || p.lattice > centring)
        fail_on_line("atoms", atom.line_number,
                     cat(name_with_place(atom), " names lattice translation ", p.lattice,
                         ", and the lattice of ", crystals.source,
                         centring == 1 ? cat(" is primitive: L is 1")
                                       : cat(" has ", centring, ": L is 1 to ", centring)));
    return crystals_operation(list, p.symmetry, p.lattice, {p.cell[0], p.cell[1], p.cell[2]});
}

// Where the second atom of `given`, the restraint as the input gives it, lies from the first, as
// the fields of a GSAS record give it; false when a fault told already keeps it from being written.
// Fails on a place that the record cannot give.
bool place_of(const restraint_reader& reader, const dist_restraint& given, symmetry_lists& lists,
              relative_place& place) {
    const atom_place& a = given.first.place;
    const atom_place& b = given.second.place;
    if (is_translation(a) && is_translation(b)) {
        for (int axis = 0; axis < 3; ++axis) {
            const int cell = b.cell[axis] - a.cell[axis];
            // The two atoms' translations, -99 to 99 each, lie at most 198 apart either way.
            if (cell < -99)
                fail_on_line("atoms", given.line_number,
                             cat("the second atom's cell lies ", cell,
                                 " cells from the first's, more than GSAS's three columns hold"));
            place.cell[axis] = cell;
        }
        return true;
    }
    const atom_name& named = is_translation(b) ? given.first : given.second;
    const crystals_symmetry& crystals = reader.symmetry.symmetry;
    if (!crystals.given)
        fail_on_line("atoms", named.line_number,
                     cat(name_with_place(named),
                         " has a symmetry operator, and the input gives no symmetry to read it "
                         "by: put the structure's \\SPACEGROUP or \\LIST 2 before \\LIST 16"));
    if (lists.checked != crystals.line) {
        lists.checked = crystals.line;
        lists.refusal = refusal_of(crystals, lists);
        lists.told = false;
    }
    if (!lists.refusal.empty()) {
        if (lists.told) return false;
        lists.told = true;
        if (!crystals.fault.empty()) fail_restraint(lists.refusal);
        fail_on_line("atoms", named.line_number,
                     cat(name_with_place(named), " has a symmetry operator", lists.refusal));
    }
    const operation relative =
        product(inverse(operation_of(crystals, given.first)), operation_of(crystals, given.second));
    gsas_fields fields;
    if (!gsas_fields_of(lists.gsas, relative, fields)) {
        symmetry_list centric = lists.gsas;
        centric.centric = true;
        fail_on_line("atoms", named.line_number,
                     gsas_fields_of(centric, relative, fields)
                         ? cat(name_with_place(named), " lies from ", name_with_place(given.first),
                               " where an inversion takes it, ", text_of(relative),
                               ", which is no symmetry of the space group ",
                               shown(lists.gsas_symbol), " of ", lists.atoms->place)
                         : cat(name_with_place(named), " lies from ", name_with_place(given.first),
                               " where ", text_of(relative),
                               " takes it, which is no operation of "
                               "the space group ",
                               shown(lists.gsas_symbol), " of ", lists.atoms->place));
    }
    // The atoms' translations, -99 to 99 each, through a rotation whose rows hold at most two
    // entries of +-1, put each cell within about 400 of 0: only GSAS's low end, -99, is passed.
    for (int cell : fields.cells)
        if (cell < -99)
            fail_on_line("atoms", named.line_number,
                         cat(name_with_place(named), " lies from ", name_with_place(given.first),
                             " where GSAS's operator ", fields.symmetry, " and a shift of ",
                             fields.cells[0], ",", fields.cells[1], ",", fields.cells[2],
                             " cells take it, more than the three columns of GSAS's record hold"));
    place = {fields.symmetry, fields.lattice, {fields.cells[0], fields.cells[1], fields.cells[2]}};
    return true;
}

// The restraint of `given`, its atoms numbered by `atoms`, into `restraint`; false when a fault
// told already keeps it from being written. Fails on a restraint that the record cannot hold.
// `numbers` keeps the directive's six columns from one pair to the next.
bool restraint_of(const restraint_reader& reader, const atom_list& atoms,
                  const dist_restraint& given, directive_numbers& numbers, symmetry_lists& lists,
                  new_restraint& restraint) {
    if (numbers.line != given.directive_line) {
        numbers.line = given.directive_line;
        // A directive that repeats the numbers of the one before has its columns already.
        if (!numbers.fit || given.distance.value != numbers.distance_value ||
            given.tolerance.value != numbers.tolerance_value) {
            numbers.fit = false;
            check_columns(given.distance, "the distance", given.directive_line, 3,
                          numbers.distance);
            check_columns(given.tolerance, "the tolerance", given.directive_line, 3,
                          numbers.tolerance);
            numbers.distance_value = given.distance.value;
            numbers.tolerance_value = given.tolerance.value;
            numbers.fit = true;
        }
    }
    const listed_pair pair = atoms_of_pair(atoms, given, "atom numbers", true);
    restraint.named.phase = atoms.phase;
    restraint.named.first = pair.first->number;
    restraint.named.second = pair.second->number;
    if (!place_of(reader, given, lists, restraint.named.place)) return false;
    // A pair of one atom is a restraint only to another copy of it.
    if (pair.first == pair.second && is_own_place(restraint.named.place))
        atoms_of_pair(atoms, given, "atom numbers", false);
    restraint.normal = normalized(restraint.named, lists);
    std::memcpy(restraint.distance, numbers.distance, sizeof restraint.distance);
    std::memcpy(restraint.tolerance, numbers.tolerance, sizeof restraint.tolerance);
    restraint.distance_value = given.distance.value;
    restraint.tolerance_value = given.tolerance.value;
    restraint.line_number = given.line_number;
    return true;
}

// The most angle restraints that the records' four decimal digits number.
constexpr int max_angles = 9999;

// An angle as the restraints name it: the phase and its three atoms, the angle at the second.
struct angle {
    int phase = 0;
    int first = 0, apex = 0, last = 0;

    friend bool operator<(const angle& a, const angle& b) {
        return std::tie(a.phase, a.first, a.apex, a.last) <
               std::tie(b.phase, b.first, b.apex, b.last);
    }
};

// `a` named from its lower-numbered end, so that A-B-C and C-B-A are one angle.
angle normalized(angle a) {
    if (a.first > a.last) std::swap(a.first, a.last);
    return a;
}

// An angle record's fields, columns 13-60, as GSAS reads them: the phase and the count of
// atoms (2I5), the angle and its esd (2F10.2), and each atom's number in the last four of its
// six columns, in hexadecimal.
struct angle_restraint {
    angle named;
    double value = 0, esd = 0;
};

angle_restraint angle_restraint_of(std::string_view record) {
    auto hexadecimal = [&](std::size_t column) {
        const std::string_view digits = trimmed(record_columns(record, column + 2, 4));
        int number = 0;
        std::from_chars(digits.data(), digits.data() + digits.size(), number, 16);
        return number;
    };
    angle_restraint restraint;
    restraint.named = {integer_field(record_columns(record, 13, 5)), hexadecimal(43),
                       hexadecimal(49), hexadecimal(55)};
    restraint.value = fixed_field(record_columns(record, 23, 10), 2);
    restraint.esd = fixed_field(record_columns(record, 33, 10), 2);
    return restraint;
}

// An angle restraint of the input as the copy holds it.
struct new_angle {
    angle named;  // as the input names it
    angle normal; // as `normalized` names it
    char value[10], esd[10];
    double value_value = 0, esd_value = 0;
    std::int64_t line_number = 0;
    bool written_already = false; // a record of the file is this restraint, and stays
};

// An angle record of the file's angle histogram.
struct held_angle {
    std::uint32_t index = 0; // among the file's records
    angle_restraint restraint;
    angle normal;
    bool stays = true;
};

// The ten columns of an angle directive's numbers, made once for the directive.
struct angle_numbers {
    std::int64_t line = 0;
    bool fit = false;
    char value[10], esd[10];
};

// True when `a` and `b` are one place: one operator, one centring, one cell.
bool same_place(const atom_place& a, const atom_place& b) {
    return a.symmetry == b.symmetry && a.lattice == b.lattice && a.cell[0] == b.cell[0] &&
           a.cell[1] == b.cell[1] && a.cell[2] == b.cell[2];
}

// The angle restraint of `given`, its atoms numbered by `atoms`; fails on one that the record
// cannot hold. `numbers` keeps the directive's ten columns from one triple to the next.
new_angle angle_of(const atom_list& atoms, const dist_restraint& given, angle_numbers& numbers) {
    if (numbers.line != given.directive_line) {
        numbers.line = given.directive_line;
        numbers.fit = false;
        check_columns(given.distance, "the angle", given.directive_line, 2, numbers.value);
        check_columns(given.tolerance, "the tolerance", given.directive_line, 2, numbers.esd);
        numbers.fit = true;
    }
    const listed_triple found = atoms_of_triple(atoms, given, "atom numbers");
    // An angle between three atoms moved by one operation is the angle between the atoms
    // themselves; GSAS's record names no operation.
    for (const atom_name* atom : {&given.second, &given.third})
        if (!same_place(atom->place, given.first.place))
            fail_on_line("atoms", atom->line_number,
                         cat(name_with_place(*atom), " lies where another operator or cell than ",
                             name_with_place(given.first),
                             "'s takes it, and GSAS's angle restraint names none; write the three "
                             "atoms of an angle with one and the same, or none"));
    new_angle restraint;
    restraint.named = {atoms.phase, found[0]->number, found[1]->number, found[2]->number};
    restraint.normal = normalized(restraint.named);
    std::memcpy(restraint.value, numbers.value, sizeof restraint.value);
    std::memcpy(restraint.esd, numbers.esd, sizeof restraint.esd);
    restraint.value_value = given.distance.value;
    restraint.esd_value = given.tolerance.value;
    restraint.line_number = given.line_number;
    return restraint;
}

// What the copy holds in place of one of the file's records, or as a new one.
struct copy_entry {
    record_key key;
    enum source_kind : unsigned char { file_record, made_record, bond_block, angle_block } source;
    std::uint32_t index; // into the file's records, or into the records made
};

// A bond restraint record of the file's restraint histogram.
struct held_record {
    std::uint32_t index = 0; // among the file's records
    bond_restraint restraint;
    bond normal;
    bool stays = true;
};

// The file's records that the copy changes, found in one pass.
struct file_layout {
    const experiment_records* records = nullptr;
    const std::string* file_name = nullptr;
    const symmetry_lists* lists = nullptr;
    int histograms = 0;                  // NHST
    int histogram = 0;                   // the restraint histogram, found or made
    bool made = false;                   // the histogram is new
    std::int64_t types[10] = {};         // the index of " EXPR  HTYPn" from 1, or -1
    int bonds_counted = 0;               // the histogram's NBNDS
    std::vector<held_record> held;       // its restraints, numbered 1 to NBNDS
    std::vector<std::uint32_t> not_read; // its other bond records, which GSAS does not read
    // The angle histogram, found, or made for the input's angles, or 0.
    int angle_histogram = 0;
    bool angles_made = false;
    int angles_counted = 0;                     // its NANGS
    std::vector<held_angle> held_angles;        // its restraints, numbered 1 to NANGS
    std::vector<std::uint32_t> angles_not_read; // its other angle records
};

// An integer field of `record`, columns 13-17, or a failure that names the record's key.
int count_of(const file_layout& layout, std::string_view record) {
    const int value = integer_field(record_columns(record, 13, 5));
    if (value < 0)
        fail("Error reading ", *layout.file_name, ": its ",
             trimmed(record.substr(0, std::min(record.size(), key_size))),
             " record holds no number.");
    return value;
}

// Finds the histograms' count and types, and the restraint histogram.
void find_histograms(file_layout& layout) {
    std::fill(std::begin(layout.types), std::end(layout.types), -1);
    const experiment_records& records = *layout.records;
    bool counted = false;
    for (std::size_t i = 0; i < record_count(records); ++i) {
        const std::string_view record = record_at(records, i);
        if (record.compare(0, 11, " EXPR  HTYP") == 0 && record.size() >= 12 && record[11] >= '1' &&
            record[11] <= '9' && layout.types[record[11] - '0'] < 0)
            layout.types[record[11] - '0'] = static_cast<std::int64_t>(i);
        else if (!counted && same_key(record, " EXPR  NHST ")) {
            layout.histograms = count_of(layout, record);
            counted = true;
        }
    }
    if (layout.histograms > max_histograms)
        fail("Error reading ", *layout.file_name, ": its EXPR  NHST record counts ",
             layout.histograms, " histograms, and GSAS numbers no more than ", max_histograms, ".");
    for (int h = 1; h <= layout.histograms; ++h) {
        const std::int64_t types = layout.types[1 + (h - 1) / 12];
        if (types < 0) continue;
        const std::string_view type =
            record_columns(record_at(records, static_cast<std::size_t>(types)),
                           15 + 5 * std::size_t((h - 1) % 12), 4);
        if (trimmed(type) == "RSN" && layout.histogram == 0) layout.histogram = h;
        if (trimmed(type) == "ANG" && layout.angle_histogram == 0) layout.angle_histogram = h;
    }
    if (layout.histogram != 0) return;
    if (layout.histograms == max_histograms)
        fail("Error reading ", *layout.file_name, ": it holds ", max_histograms,
             " histograms, the most that GSAS numbers, and none of restraints to add these to.");
    layout.histogram = layout.histograms + 1;
    layout.made = true;
}

// The number of a bond record, columns 9-12 in hexadecimal, or 0 when they hold none.
int bond_record_number(std::string_view record) {
    const std::string_view digits = record_columns(record, 9, 4);
    int number = 0;
    const auto [end, status] =
        std::from_chars(digits.data(), digits.data() + digits.size(), number, 16);
    const bool upper = digits.find_first_of("abcdef") == std::string_view::npos;
    return digits.size() == 4 && end == digits.data() + 4 && status == std::errc() && upper ? number
                                                                                            : 0;
}

// The number of an angle record, columns 9-12 in decimal, or 0 when they hold none.
int angle_record_number(std::string_view record) {
    return std::max(integer_field(record_columns(record, 9, 4)), 0);
}

// Finds the records of histogram `histogram` whose keys go on with `code` ("BD", "AN"): those
// that GSAS reads, numbered (by `number_of`) 1 to the count of its record `count_name`, each
// once, into `held` as `make(index, record)` makes them, in the order of their numbers; the
// others into `not_read`. A histogram that the file lacks (`counted` false) counts none.
template <class Held, class Make>
void find_records(const file_layout& layout, int histogram, bool counted, std::string_view code,
                  std::string_view count_name, int (*number_of)(std::string_view), int& count,
                  std::vector<Held>& held, std::vector<std::uint32_t>& not_read, Make make) {
    const experiment_records& records = *layout.records;
    const std::string prefix = histogram_key(histogram, code);
    const std::string count_key = histogram_key(histogram, count_name);
    if (counted)
        for (std::size_t i = 0; i < record_count(records); ++i)
            if (same_key(record_at(records, i), count_key)) {
                count = count_of(layout, record_at(records, i));
                break;
            }
    std::vector<bool> seen(static_cast<std::size_t>(count) + 1);
    for (std::size_t i = 0; i < record_count(records); ++i) {
        const std::string_view record = record_at(records, i);
        if (record.compare(0, prefix.size(), prefix) != 0) continue;
        const int number = number_of(record);
        const auto index = static_cast<std::uint32_t>(i);
        if (number >= 1 && number <= count && !seen[static_cast<std::size_t>(number)]) {
            seen[static_cast<std::size_t>(number)] = true;
            held.push_back(make(index, record));
        } else {
            not_read.push_back(index);
        }
    }
    // In the order of their numbers, which GSAS reads them by.
    std::stable_sort(held.begin(), held.end(), [&](const Held& a, const Held& b) {
        return number_of(record_at(records, a.index)) < number_of(record_at(records, b.index));
    });
}

// Finds the restraint histogram's bond records.
void find_bond_records(file_layout& layout) {
    find_records(layout, layout.histogram, !layout.made, "BD", " NBNDS", bond_record_number,
                 layout.bonds_counted, layout.held, layout.not_read,
                 [&](std::uint32_t index, std::string_view record) {
                     held_record held;
                     held.index = index;
                     held.restraint = bond_restraint_of(record_columns(record, 13, 40));
                     held.normal = normalized(held.restraint.named, *layout.lists);
                     return held;
                 });
}

// Finds the angle histogram's angle records: of one made for the copy, those that the file
// holds past its count of histograms, which GSAS does not read.
void find_angle_records(file_layout& layout) {
    find_records(layout, layout.angle_histogram, !layout.angles_made, "AN", " NANGS",
                 angle_record_number, layout.angles_counted, layout.held_angles,
                 layout.angles_not_read, [](std::uint32_t index, std::string_view record) {
                     held_angle held;
                     held.index = index;
                     held.restraint = angle_restraint_of(record);
                     held.normal = normalized(held.restraint.named);
                     return held;
                 });
}

// Decides which of the file's restraints stay: a record of a bond or an angle that the input
// names stays only as one of the input's restraints of it, `same_numbers` as the record's,
// which is then not written again.
template <class Held, class New, class SameNumbers>
void match_held(std::vector<Held>& held, std::vector<New>& restraints, SameNumbers same_numbers) {
    if (held.empty()) return;
    // The input's restraints of each bond or angle that the file holds.
    std::map<decltype(Held::normal), std::vector<std::size_t>> named;
    for (const Held& h : held) named.emplace(h.normal, std::vector<std::size_t>{});
    for (std::size_t i = 0; i < restraints.size(); ++i) {
        const auto found = named.find(restraints[i].normal);
        if (found != named.end()) found->second.push_back(i);
    }
    for (Held& h : held) {
        const std::vector<std::size_t>& of_it = named[h.normal];
        if (of_it.empty()) continue; // one that the input does not name
        h.stays = false;
        for (std::size_t i : of_it) {
            New& restraint = restraints[i];
            if (restraint.written_already || !same_numbers(restraint, h)) continue;
            restraint.written_already = h.stays = true;
            break;
        }
    }
}

// How a histogram's restraint records are numbered and named in a message.
struct histogram_room {
    int most;               // the most restraints that its numbers reach
    const char* histogram;  // "restraint": "the restraint histogram"
    const char* records;    // "bond": "bond records"
    const char* count_name; // the record that counts them
};

// The restraints that the histogram holds after the copy: those of `held` that stay and the new
// ones of `restraints`. Fails at the first new one past `room.most`, or when the `not_read`
// records after them would pass it.
template <class Held, class New>
int counted_restraints(const std::vector<Held>& held, const std::vector<New>& restraints,
                       std::size_t not_read, const histogram_room& room,
                       const std::string& file_name) {
    auto count = static_cast<int>(
        std::count_if(held.begin(), held.end(), [](const Held& h) { return h.stays; }));
    for (const New& restraint : restraints) {
        if (restraint.written_already) continue;
        if (++count > room.most)
            fail_restraint("Error reading atoms on line ", restraint.line_number,
                           ": it is restraint ", count, " of the ", room.histogram,
                           " histogram, and GSAS numbers no more than ", room.most, ".");
    }
    if (count + not_read > static_cast<std::size_t>(room.most))
        fail("Error reading ", file_name, ": its ", room.histogram, " histogram would hold ",
             count + not_read, " ", room.records, " records with those past its ", room.count_name,
             ", and GSAS numbers no more than ", room.most, ".");
    return count;
}

// Writes `record` 80 columns wide and its line end.
void write_record(output_buffer& output, std::string_view record) {
    char* p = write_text(start_line(output, line_size), record.substr(0, record_size));
    const std::size_t written = std::min(record.size(), record_size);
    std::memset(p, ' ', record_size - written);
    end_line(output, write_text(p + record_size - written, record_end));
}

// Ends the record begun at `line`, written up to `p`: blanks to 80 columns and its line end.
void end_record(output_buffer& output, char* line, char* p) {
    while (p < line + record_size) *p++ = ' ';
    end_line(output, write_text(p, record_end));
}

// Writes the file's record `index` with the key `prefix` and the number that `put_number` writes
// after it, as a histogram's restraint records are numbered again.
template <class PutNumber>
void write_renumbered(output_buffer& output, const file_layout& layout, std::uint32_t index,
                      std::string_view prefix, PutNumber put_number) {
    char* line = start_line(output, line_size);
    char* p = put_number(write_text(line, prefix));
    const std::string_view record = record_at(*layout.records, index);
    end_record(output, line, write_text(p, record.substr(std::min(record.size(), key_size))));
}

// Writes the restraint histogram's bond records, numbered from 1: the file's that stay, then the
// input's that are new, then those that GSAS does not read.
void write_bond_records(output_buffer& output, const file_layout& layout,
                        const std::vector<new_restraint>& restraints) {
    const std::string prefix = histogram_key(layout.histogram, "BD");
    int number = 0;
    auto copy = [&](std::uint32_t index) {
        write_renumbered(output, layout, index, prefix,
                         [&](char* p) { return put_hexadecimal_4(p, ++number); });
    };
    for (const held_record& held : layout.held)
        if (held.stays) copy(held.index);
    for (const new_restraint& restraint : restraints) {
        if (restraint.written_already) continue;
        // performance-critical (bench/README.md): the record blank, and each field written in
        // its columns, (I3, 2I5, 5I3, 2F6.3) after the key; every number fits them.
        char* line = start_line(output, line_size);
        std::memset(line, ' ', record_size);
        put_hexadecimal_4(write_text(line, prefix), ++number);
        const bond& named = restraint.named;
        digits_ending_at(line + 15, named.phase);
        digits_ending_at(line + 20, named.first);
        digits_ending_at(line + 25, named.second);
        const relative_place& place = named.place;
        if (is_own_place(place)) {
            write_text(line + 25, "  1  0  0  0  0"); // the usual bond, in one cell
        } else {
            digits_ending_at(line + 28, place.operation);
            digits_ending_at(line + 31, place.lattice);
            digits_ending_at(line + 34, place.cell[0]);
            digits_ending_at(line + 37, place.cell[1]);
            digits_ending_at(line + 40, place.cell[2]);
        }
        std::memcpy(line + 40, restraint.distance, 6);
        std::memcpy(line + 46, restraint.tolerance, 6);
        end_line(output, write_text(line + record_size, record_end));
    }
    for (std::uint32_t index : layout.not_read) copy(index);
}

// Writes the angle histogram's records, numbered from 1, as `write_bond_records` writes the
// bond records.
void write_angle_records(output_buffer& output, const file_layout& layout,
                         const std::vector<new_angle>& angles) {
    const std::string prefix = histogram_key(layout.angle_histogram, "AN");
    int number = 0;
    auto copy = [&](std::uint32_t index) {
        write_renumbered(output, layout, index, prefix,
                         [&](char* p) { return put_integer(p, ++number, 4); });
    };
    for (const held_angle& held : layout.held_angles)
        if (held.stays) copy(held.index);
    for (const new_angle& restraint : angles) {
        if (restraint.written_already) continue;
        char* line = start_line(output, line_size);
        char* p = put_integer(write_text(line, prefix), ++number, 4);
        p = put_integer(put_integer(p, restraint.named.phase, 5), 3, 5);
        p = write_text(p, std::string_view(restraint.value, 10));
        p = write_text(p, std::string_view(restraint.esd, 10));
        p = put_hexadecimal_4(write_text(p, "  "), restraint.named.first);
        p = put_hexadecimal_4(write_text(p, "  "), restraint.named.apex);
        p = put_hexadecimal_4(write_text(p, "  "), restraint.named.last);
        end_record(output, line, p);
    }
    for (std::uint32_t index : layout.angles_not_read) copy(index);
}

// The record " EXPR  HTYPn" of each slot that a new histogram's type goes into, with the types
// of `added` (histogram, type) written in their columns.
std::vector<std::string> type_records(const file_layout& layout,
                                      const std::vector<std::pair<int, std::string_view>>& added) {
    std::map<int, std::string> slots;
    for (const auto& [histogram, type] : added) {
        const int slot = 1 + (histogram - 1) / 12;
        auto [at, fresh] = slots.try_emplace(slot, cat(" EXPR  HTYP", slot));
        if (fresh && layout.types[slot] >= 0)
            at->second = std::string(
                record_at(*layout.records, static_cast<std::size_t>(layout.types[slot])));
        std::string& types = at->second;
        const std::size_t column = 15 + 5 * static_cast<std::size_t>((histogram - 1) % 12);
        if (types.size() < column + 3) types.resize(column + 3, ' ');
        types.replace(column - 1, 4, type);
    }
    std::vector<std::string> made;
    std::transform(slots.begin(), slots.end(), std::back_inserter(made), [](const auto& slot) {
        return std::string(without_trailing_blanks(slot.second));
    });
    return made;
}

} // namespace

conversion_summary output_exp_constraints(std::istream& in, std::ostream& out,
                                          const gsas_experiment& experiment) {
    const atom_list& atoms = experiment.atoms;
    symmetry_lists lists;
    lists.atoms = &atoms;
    lists.gsas_symbol = experiment.space_group;
    lists.gsas_known = gsas_space_group_list(experiment.space_group, lists.gsas);
    file_layout layout;
    layout.records = &experiment.records;
    layout.file_name = &atoms.file_name;
    layout.lists = &lists;
    find_histograms(layout);
    find_bond_records(layout);
    if (layout.angle_histogram != 0) find_angle_records(layout);

    restraint_reader reader(in, true, true);
    dist_restraint given;
    std::vector<new_restraint> restraints;
    std::vector<new_angle> angles;
    directive_numbers numbers;
    angle_numbers angle_columns;
    for (;;) {
        const input_kind kind = read_restraint(reader, given);
        if (kind == input_kind::end_of_input) break;
        if (kind == input_kind::other_line) continue;
        try {
            if (given.kind == restraint_kind::angle) {
                // The rest of a directive whose numbers are refused comes from that fault.
                if (angle_columns.line == given.directive_line && !angle_columns.fit) continue;
                new_angle restraint = angle_of(atoms, given, angle_columns);
                if (!has_faults(reader)) angles.push_back(restraint);
                continue;
            }
            if (numbers.line == given.directive_line && !numbers.fit) continue;
            new_restraint restraint;
            // After a fault the restraints are checked, and no more kept.
            if (restraint_of(reader, atoms, given, numbers, lists, restraint) &&
                !has_faults(reader))
                restraints.push_back(restraint);
        } catch (const restraint_fault& fault) {
            note_fault(reader, fault);
        }
    }
    report_faults(reader, "exp");
    match_held(layout.held, restraints, [](const new_restraint& r, const held_record& h) {
        return r.distance_value == h.restraint.distance &&
               r.tolerance_value == h.restraint.tolerance;
    });

    // The bond histogram numbers its restraints in four hexadecimal digits, the angle
    // histogram in four decimal ones.
    const int count =
        counted_restraints(layout.held, restraints, layout.not_read.size(),
                           {max_restraints, "restraint", "bond", "NBNDS"}, atoms.file_name);
    // A histogram of angle restraints is made for the input's angles where the file has none.
    if (layout.angle_histogram == 0 && !angles.empty()) {
        const int last = layout.made ? layout.histogram : layout.histograms;
        if (last == max_histograms)
            fail("Error reading ", atoms.file_name, ": it holds ", max_histograms,
                 " histograms, the most that GSAS numbers, with the restraints', and none of "
                 "angle restraints to add these to.");
        layout.angle_histogram = last + 1;
        layout.angles_made = true;
        find_angle_records(layout);
    }
    match_held(layout.held_angles, angles, [](const new_angle& r, const held_angle& h) {
        return r.value_value == h.restraint.value && r.esd_value == h.restraint.esd;
    });
    const int angle_count =
        counted_restraints(layout.held_angles, angles, layout.angles_not_read.size(),
                           {max_angles, "angle", "angle", "NANGS"}, atoms.file_name);

    // The records that the copy changes or adds, each in the place of the file's of its key.
    std::vector<std::string> made;
    const auto h = layout.histogram;
    const auto ha = layout.angle_histogram;
    std::vector<std::pair<int, std::string_view>> added;
    if (layout.made) added.emplace_back(h, "RSN ");
    if (layout.angles_made) added.emplace_back(ha, "ANG ");
    if (!added.empty()) {
        made.push_back(cat(" EXPR  NHST ", integer_columns(added.back().first, 5)));
        const std::vector<std::string> types = type_records(layout, added);
        made.insert(made.end(), types.begin(), types.end());
    }
    if (layout.made) {
        made.push_back(histogram_key(h, "  HNAM") + "  Bond distance restraints");
        made.push_back(histogram_key(h, " FACTR") + "    1.00000");
    }
    made.push_back(histogram_key(h, " NBNDS") + integer_columns(count, 5));
    if (layout.angles_made) {
        made.push_back(histogram_key(ha, "  HNAM") + "  Bond angle restraints");
        made.push_back(histogram_key(ha, " FACTR") + "    1.00000");
    }
    if (ha != 0) made.push_back(histogram_key(ha, " NANGS") + integer_columns(angle_count, 5));

    std::vector<copy_entry> entries;
    entries.reserve(record_count(experiment.records) + made.size() + 1);
    const std::string bond_prefix = histogram_key(h, "BD");
    const std::string angle_prefix = ha != 0 ? histogram_key(ha, "AN") : std::string();
    for (std::size_t i = 0; i < record_count(experiment.records); ++i) {
        const std::string_view file_record = record_at(experiment.records, i);
        if (file_record.compare(0, bond_prefix.size(), bond_prefix) == 0) continue;
        if (ha != 0 && file_record.compare(0, angle_prefix.size(), angle_prefix) == 0) continue;
        const record_key key = key_of(file_record);
        bool replaced = false;
        for (const std::string& m : made) replaced |= key == key_of(m);
        if (!replaced)
            entries.push_back({key, copy_entry::file_record, static_cast<std::uint32_t>(i)});
    }
    for (std::size_t i = 0; i < made.size(); ++i)
        entries.push_back(
            {key_of(made[i]), copy_entry::made_record, static_cast<std::uint32_t>(i)});
    record_key bond_key = key_of(bond_prefix);
    std::fill(bond_key.begin() + static_cast<std::ptrdiff_t>(bond_prefix.size()), bond_key.end(),
              '\0');
    entries.push_back({bond_key, copy_entry::bond_block, 0});
    if (ha != 0) {
        record_key angle_key = key_of(angle_prefix);
        std::fill(angle_key.begin() + static_cast<std::ptrdiff_t>(angle_prefix.size()),
                  angle_key.end(), '\0');
        entries.push_back({angle_key, copy_entry::angle_block, 0});
    }
    // "     VERSION" first, and the others in the order of their keys, as GSAS writes them.
    const record_key version = key_of("     VERSION");
    std::stable_sort(entries.begin(), entries.end(), [&](const copy_entry& a, const copy_entry& b) {
        const bool a_first = a.key == version, b_first = b.key == version;
        if (a_first != b_first) return a_first;
        return std::memcmp(a.key.data(), b.key.data(), key_size) < 0;
    });

    output_buffer output(out);
    for (const copy_entry& entry : entries) {
        switch (entry.source) {
        case copy_entry::file_record:
            write_record(output, record_at(experiment.records, entry.index));
            break;
        case copy_entry::made_record:
            write_record(output, made[entry.index]);
            break;
        case copy_entry::bond_block:
            write_bond_records(output, layout, restraints);
            break;
        case copy_entry::angle_block:
            write_angle_records(output, layout, angles);
            break;
        }
    }
    flush(output);
    return summary_of(reader, "exp");
}

} // namespace fenu
