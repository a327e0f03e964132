// SPDX-License-Identifier: MIT
// Writes distance restraints into a copy of a GSAS experiment file: the bond restraint records
// of its restraint histogram, and the file's other records as they stood.
#include "exp_output.hpp"

#include "atom_list.hpp" // atoms_of_pair
#include "error.hpp"
#include "restraint_input.hpp"
#include "restraint_output.hpp"
#include "scan_rules.hpp"

#include <algorithm>   // std::copy_n, std::fill, std::min, std::stable_sort, std::swap
#include <array>       // std::array
#include <charconv>    // std::to_chars, std::from_chars
#include <cstddef>     // std::size_t
#include <cstdint>     // std::int64_t, std::uint32_t
#include <cstring>     // std::memcmp, std::memcpy
#include <map>         // std::map
#include <string>      // std::string
#include <string_view> // std::string_view
#include <tuple>       // std::tie
#include <vector>      // std::vector

namespace fenu {

namespace {

constexpr std::size_t key_size = 12;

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
    const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    const auto size = static_cast<std::size_t>(end - digits);
    for (std::size_t i = size; i < width; ++i) *p++ = ' ';
    return write_text(p, std::string_view(digits, size));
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

// The value of an F6.3 field as GSAS reads it: as written where it has a point, else its digits
// in thousandths.
double fixed_field(std::string_view field) {
    field = trimmed(field);
    double value = 0;
    if (field.empty()) return 0;
    std::from_chars(field.data(), field.data() + field.size(), value);
    return field.find('.') == std::string_view::npos ? value / 1000 : value;
}

// Where the second atom of a bond restraint lies from the first: the symmetry operator (ISYM),
// the centring (ILATT) and the cell, as the record's fields give them.
struct relative_place {
    int operation = 1;
    int lattice = 0;
    int cell[3] = {};
};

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

// `b` named from its lower-numbered atom, so that the same bond named either way round is one:
// the first atom as seen from the second lies in the opposite cell.
bond normalized(bond b) {
    if (b.place.operation != 1 || b.place.lattice != 0) return b; // as named: operators differ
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

// `value` in six columns as GSAS reads it back, right-aligned in `columns`: its shortest
// decimal text, with three decimals where it has fewer and they fit, as GSAS writes them. False
// when six columns cannot hold it exactly.
bool six_columns(double value, char (&columns)[6]) {
    char text[400];
    const char* end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed).ptr;
    std::string digits(text, static_cast<std::size_t>(end - text));
    std::size_t point = digits.find('.');
    if (point == std::string::npos) {
        point = digits.size();
        digits += '.';
    }
    while (digits.size() - point - 1 < 3 && digits.size() < 6) digits += '0';
    if (digits.size() > 6 && digits[0] == '0') digits.erase(0, 1); // .00015, as GSAS reads it
    if (digits.size() > 6) return false;
    std::fill(columns, columns + 6, ' ');
    digits.copy(columns + 6 - digits.size(), digits.size());
    return true;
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
};

// Fails, naming `number`, when six columns cannot hold it.
void check_six_columns(double number, std::string_view which, std::int64_t line_number,
                       char (&columns)[6]) {
    if (six_columns(number, columns)) return;
    char shortest[64];
    const char* end = std::to_chars(shortest, shortest + sizeof shortest, number).ptr;
    fail_on_line("distance and tolerance", line_number,
                 cat(which, " ",
                     std::string_view(shortest, static_cast<std::size_t>(end - shortest)),
                     " does not fit the six columns of a GSAS restraint record exactly; round it "
                     "to fewer digits"));
}

// The restraint of `record`, its atoms numbered by `atoms`; fails on a restraint that the record
// cannot hold. `numbers` keeps the directive's six columns from one pair to the next.
new_restraint restraint_of(const atom_list& atoms, const dist_restraint& record,
                           directive_numbers& numbers) {
    if (numbers.line != record.directive_line) {
        numbers.line = record.directive_line;
        numbers.fit = false;
        check_six_columns(record.distance.value, "the distance", record.directive_line,
                          numbers.distance);
        check_six_columns(record.tolerance.value, "the tolerance", record.directive_line,
                          numbers.tolerance);
        numbers.fit = true;
    }
    const listed_pair pair = atoms_of_pair(atoms, record, "atom numbers", true);
    new_restraint restraint;
    restraint.named.phase = atoms.phase;
    restraint.named.first = pair.first->number;
    restraint.named.second = pair.second->number;
    bool moved = false;
    for (int axis = 0; axis < 3; ++axis) {
        const int cell = record.second.cell[axis] - record.first.cell[axis];
        // The two atoms' translations, -99 to 99 each, lie at most 198 apart either way.
        if (cell < -99)
            fail_on_line("atoms", record.line_number,
                         cat("the second atom's cell lies ", cell,
                             " cells from the first's, more than GSAS's three columns hold"));
        restraint.named.place.cell[axis] = cell;
        moved |= cell != 0;
    }
    // A pair of one atom is a restraint only to another copy of it.
    if (pair.first == pair.second && !moved) atoms_of_pair(atoms, record, "atom numbers", false);
    restraint.normal = normalized(restraint.named);
    std::memcpy(restraint.distance, numbers.distance, sizeof restraint.distance);
    std::memcpy(restraint.tolerance, numbers.tolerance, sizeof restraint.tolerance);
    restraint.distance_value = record.distance.value;
    restraint.tolerance_value = record.tolerance.value;
    restraint.line_number = record.line_number;
    return restraint;
}

// What the copy holds in place of one of the file's records, or as a new one.
struct copy_entry {
    record_key key;
    enum source_kind : unsigned char { file_record, made_record, bond_block } source;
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
    int histograms = 0;                  // NHST
    int histogram = 0;                   // the restraint histogram, found or made
    bool made = false;                   // the histogram is new
    std::int64_t types[10] = {};         // the index of " EXPR  HTYPn" from 1, or -1
    int bonds_counted = 0;               // the histogram's NBNDS
    std::vector<held_record> held;       // its restraints, numbered 1 to NBNDS
    std::vector<std::uint32_t> not_read; // its other bond records, which GSAS does not read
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
    for (int h = 1; h <= layout.histograms && layout.histogram == 0; ++h) {
        const std::int64_t types = layout.types[1 + (h - 1) / 12];
        if (types < 0) continue;
        const std::string_view type =
            record_columns(record_at(records, static_cast<std::size_t>(types)),
                           15 + 5 * std::size_t((h - 1) % 12), 4);
        if (trimmed(type) == "RSN") layout.histogram = h;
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

// Finds the restraint histogram's bond records: those that GSAS reads, numbered 1 to NBNDS, each
// once, and the others.
void find_bond_records(file_layout& layout) {
    const experiment_records& records = *layout.records;
    const std::string prefix = histogram_key(layout.histogram, "BD");
    const std::string count_key = histogram_key(layout.histogram, " NBNDS");
    if (!layout.made)
        for (std::size_t i = 0; i < record_count(records); ++i)
            if (same_key(record_at(records, i), count_key)) {
                layout.bonds_counted = count_of(layout, record_at(records, i));
                break;
            }
    std::vector<bool> seen(static_cast<std::size_t>(layout.bonds_counted) + 1);
    for (std::size_t i = 0; i < record_count(records); ++i) {
        const std::string_view record = record_at(records, i);
        if (record.compare(0, prefix.size(), prefix) != 0) continue;
        const int number = bond_record_number(record);
        const auto index = static_cast<std::uint32_t>(i);
        if (number >= 1 && number <= layout.bonds_counted && !seen[number]) {
            seen[number] = true;
            held_record held;
            held.index = index;
            held.restraint = bond_restraint_of(record_columns(record, 13, 40));
            held.normal = normalized(held.restraint.named);
            layout.held.push_back(held);
        } else {
            layout.not_read.push_back(index);
        }
    }
    // In the order of their numbers, which GSAS reads them by.
    std::stable_sort(layout.held.begin(), layout.held.end(),
                     [&](const held_record& a, const held_record& b) {
                         return bond_record_number(record_at(records, a.index)) <
                                bond_record_number(record_at(records, b.index));
                     });
}

// Decides which of the file's restraints stay: a record of a bond that the input names stays
// only as one of the input's restraints of it, which is then not written again.
void match_held_records(file_layout& layout, std::vector<new_restraint>& restraints) {
    if (layout.held.empty()) return;
    // The input's restraints of each bond that the file holds.
    std::map<bond, std::vector<std::size_t>> named;
    for (const held_record& held : layout.held)
        named.emplace(held.normal, std::vector<std::size_t>{});
    for (std::size_t i = 0; i < restraints.size(); ++i) {
        const auto found = named.find(restraints[i].normal);
        if (found != named.end()) found->second.push_back(i);
    }
    for (held_record& held : layout.held) {
        std::vector<std::size_t>& of_bond = named[held.normal];
        if (of_bond.empty()) continue; // a bond that the input does not name
        held.stays = false;
        for (std::size_t i : of_bond) {
            new_restraint& restraint = restraints[i];
            if (restraint.written_already || restraint.distance_value != held.restraint.distance ||
                restraint.tolerance_value != held.restraint.tolerance)
                continue;
            restraint.written_already = held.stays = true;
            break;
        }
    }
}

// Writes `record` 80 columns wide and its line end.
void write_record(output_buffer& output, std::string_view record) {
    char* p = write_text(start_line(output, record_size + 1), record.substr(0, record_size));
    for (std::size_t i = record.size(); i < record_size; ++i) *p++ = ' ';
    end_line(output, write_text(p, "\n"));
}

// Writes the restraint histogram's bond records, numbered from 1: the file's that stay, then the
// input's that are new, then those that GSAS does not read.
void write_bond_records(output_buffer& output, const file_layout& layout,
                        const std::vector<new_restraint>& restraints) {
    const std::string prefix = histogram_key(layout.histogram, "BD");
    int number = 0;
    auto end = [&](char* p, char* line) {
        while (p < line + record_size) *p++ = ' ';
        end_line(output, write_text(p, "\n"));
    };
    for (const held_record& held : layout.held) {
        if (!held.stays) continue;
        char* line = start_line(output, record_size + 1);
        char* p = put_hexadecimal_4(write_text(line, prefix), ++number);
        const std::string_view record = record_at(*layout.records, held.index);
        p = write_text(p, record.substr(std::min(record.size(), key_size)));
        end(p, line);
    }
    for (const new_restraint& restraint : restraints) {
        if (restraint.written_already) continue;
        char* line = start_line(output, record_size + 1);
        char* p = put_hexadecimal_4(write_text(line, prefix), ++number);
        const bond& named = restraint.named;
        p = put_integer(p, named.phase, 3);
        p = put_integer(p, named.first, 5);
        p = put_integer(p, named.second, 5);
        p = put_integer(p, named.place.operation, 3);
        p = put_integer(p, named.place.lattice, 3);
        for (int cell : named.place.cell) p = put_integer(p, cell, 3);
        p = write_text(p, std::string_view(restraint.distance, 6));
        p = write_text(p, std::string_view(restraint.tolerance, 6));
        end(p, line);
    }
    for (std::uint32_t index : layout.not_read) {
        char* line = start_line(output, record_size + 1);
        char* p = put_hexadecimal_4(write_text(line, prefix), ++number);
        const std::string_view record = record_at(*layout.records, index);
        p = write_text(p, record.substr(std::min(record.size(), key_size)));
        end(p, line);
    }
}

} // namespace

conversion_summary output_exp_constraints(std::istream& in, std::ostream& out,
                                          const gsas_experiment& experiment) {
    const atom_list& atoms = experiment.atoms;
    file_layout layout;
    layout.records = &experiment.records;
    layout.file_name = &atoms.file_name;
    find_histograms(layout);
    find_bond_records(layout);

    restraint_reader reader(in, true);
    dist_restraint record;
    std::vector<new_restraint> restraints;
    directive_numbers numbers;
    for (;;) {
        const input_kind kind = read_restraint(reader, record);
        if (kind == input_kind::end_of_input) break;
        if (kind == input_kind::other_line) continue;
        // The rest of a directive whose numbers are refused comes from that fault.
        if (numbers.line == record.directive_line && !numbers.fit) continue;
        try {
            new_restraint restraint = restraint_of(atoms, record, numbers);
            // After a fault the restraints are checked, and no more kept.
            if (!has_faults(reader)) restraints.push_back(restraint);
        } catch (const restraint_fault& fault) {
            note_fault(reader, fault);
        }
    }
    report_faults(reader, "exp");
    match_held_records(layout, restraints);

    // The histogram numbers its restraints in four hexadecimal digits.
    int count = 0;
    for (const held_record& held : layout.held) count += held.stays;
    for (const new_restraint& restraint : restraints) {
        if (restraint.written_already) continue;
        if (++count > max_restraints)
            fail_restraint(
                "Error reading atoms on line ", restraint.line_number, ": it is restraint ", count,
                " of the restraint histogram, and GSAS numbers no more than ", max_restraints, ".");
    }
    if (count + layout.not_read.size() > static_cast<std::size_t>(max_restraints))
        fail("Error reading ", atoms.file_name, ": its restraint histogram would hold ",
             count + layout.not_read.size(),
             " bond records with those past its NBNDS, and GSAS numbers no more than ",
             max_restraints, ".");

    // The records that the copy changes or adds, each in the place of the file's of its key.
    std::vector<std::string> made;
    const auto h = layout.histogram;
    if (layout.made) {
        made.push_back(cat(" EXPR  NHST ", integer_columns(h, 5)));
        const int slot = 1 + (h - 1) / 12;
        std::string types = cat(" EXPR  HTYP", slot);
        if (layout.types[slot] >= 0)
            types = record_at(experiment.records, static_cast<std::size_t>(layout.types[slot]));
        const std::size_t column = 15 + 5 * static_cast<std::size_t>((h - 1) % 12);
        if (types.size() < column + 3) types.resize(column + 3, ' ');
        types.replace(column - 1, 4, "RSN ");
        made.push_back(std::string(without_trailing_blanks(types)));
        made.push_back(histogram_key(h, "  HNAM") + "  Bond distance restraints");
        made.push_back(histogram_key(h, " FACTR") + "    1.00000");
    }
    made.push_back(histogram_key(h, " NBNDS") + integer_columns(count, 5));

    std::vector<copy_entry> entries;
    entries.reserve(record_count(experiment.records) + made.size() + 1);
    const std::string bond_prefix = histogram_key(h, "BD");
    for (std::size_t i = 0; i < record_count(experiment.records); ++i) {
        const std::string_view record = record_at(experiment.records, i);
        if (record.compare(0, bond_prefix.size(), bond_prefix) == 0) continue;
        const record_key key = key_of(record);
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
        }
    }
    flush(output);
    return summary_of(reader, "exp");
}

} // namespace fenu
