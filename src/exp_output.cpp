#include "exp_output.hpp"

#include "error.hpp"
#include "gsas_output.hpp" // number_pair_by_label
#include "restraint_input.hpp"
#include "restraint_output.hpp"
#include "scan_rules.hpp"

#include <algorithm>   // std::find_if, std::max, std::min, std::stable_sort
#include <charconv>    // std::to_chars, std::from_chars
#include <cstddef>     // std::size_t
#include <map>         // std::map
#include <string>      // std::string, std::to_string
#include <string_view> // std::string_view
#include <tuple>       // std::tuple
#include <vector>      // std::vector

namespace fenu {

namespace {

constexpr std::size_t key_size = 12;

// The most restraints that four hexadecimal digits number.
constexpr int max_restraints = 0xFFFF;

// The most histograms that GSAS's two-digit numbers allow.
constexpr int max_histograms = 99;

std::string_view key_of(std::string_view record) {
    return record.substr(0, key_size);
}

// `record` with `text` in columns `first` on, blanks added before them where it is shorter.
void put_columns(std::string& record, std::size_t first, std::string_view text) {
    if (record.size() < first - 1 + text.size()) record.resize(first - 1 + text.size(), ' ');
    record.replace(first - 1, text.size(), text);
}

// `value` right-aligned in `width` columns, as Fortran's I format writes it.
std::string integer_columns(long value, std::size_t width) {
    const std::string digits = std::to_string(value);
    return std::string(width > digits.size() ? width - digits.size() : 0, ' ') + digits;
}

// `value`, from 0 to 0xFFFF, in four upper-case hexadecimal digits.
std::string hexadecimal_4(int value) {
    std::string digits(4, '0');
    for (int place = 3; place >= 0; --place, value /= 16)
        digits[static_cast<std::size_t>(place)] = "0123456789ABCDEF"[value % 16];
    return digits;
}

// The key of histogram `histogram`'s record named `name` (of six columns): "HST  2 NBNDS".
std::string histogram_key(int histogram, std::string_view name) {
    return "HST " + integer_columns(histogram, 2) + std::string(name);
}

// A bond restraint as columns 13-52 of its record hold it: (I3, 2I5, 5I3, 2F6.3).
using bond = std::tuple<int, int, int, int, int, int, int, int, double, double>;

// The value of an F6.3 field as GSAS reads it: as written where it has a point, else its digits
// in thousandths.
double fixed_field(std::string_view field) {
    field = trimmed(field);
    double value = 0;
    if (field.empty()) return 0;
    std::from_chars(field.data(), field.data() + field.size(), value);
    return field.find('.') == std::string_view::npos ? value / 1000 : value;
}

bond bond_of(std::string_view fields) {
    int ints[8] = {};
    const std::size_t widths[8] = {3, 5, 5, 3, 3, 3, 3, 3};
    std::size_t at = 0;
    for (int i = 0; i < 8; ++i) {
        std::string_view field = trimmed(fields.substr(std::min(at, fields.size()), widths[i]));
        const bool negative = !field.empty() && field[0] == '-';
        ints[i] = integer_field(field.substr(negative ? 1 : 0));
        if (negative) ints[i] = -ints[i];
        at += widths[i];
    }
    return {ints[0],
            ints[1],
            ints[2],
            ints[3],
            ints[4],
            ints[5],
            ints[6],
            ints[7],
            fixed_field(fields.substr(std::min(at, fields.size()), 6)),
            fixed_field(fields.substr(std::min(at + 6, fields.size()), 6))};
}

// `number` in six columns as GSAS reads it exactly, right-aligned: with three decimals where it
// has no more and they fit, else with its own; empty when six columns cannot hold it exactly.
std::string six_columns(const restraint_number& number) {
    if (!number.exact) return {};
    std::string digits = std::to_string(number.millionths % 1000000 + 1000000).substr(1);
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    std::string text = std::to_string(number.millionths / 1000000) + "." + digits;
    for (std::size_t decimals = digits.size(); decimals < 3 && text.size() < 6; ++decimals)
        text += '0';
    if (text.size() > 6 && text[0] == '0') text.erase(0, 1); // .00015 as GSAS reads it too
    if (text.size() > 6) return {};
    return std::string(6 - text.size(), ' ') + text;
}

// The six columns of `number`, or a failure that names it as written.
std::string six_columns(const restraint_number& number, std::string_view which,
                        std::int64_t line_number) {
    std::string text = six_columns(number);
    if (!text.empty()) return text;
    char shortest[64];
    char* end = std::to_chars(shortest, shortest + sizeof shortest, number.value).ptr;
    fail_on_line("distance and tolerance", line_number,
                 std::string(which) + " " +
                     std::string(shortest, static_cast<std::size_t>(end - shortest)) +
                     " does not fit the six columns of a GSAS restraint record exactly; round "
                     "it to fewer digits");
}

// The restraint histogram of the copy, found or made.
struct restraint_histogram {
    int number = 0;        // hh
    int next = 1;          // the number of the next restraint
    std::string file_name; // for messages
};

// The record with key `key` in `records`, or null.
std::string* find_record(std::vector<std::string>& records, std::string_view key) {
    auto found = std::find_if(records.begin(), records.end(), [&](const std::string& record) {
        return without_trailing_blanks(key_of(record)) == without_trailing_blanks(key);
    });
    return found == records.end() ? nullptr : &*found;
}

// An integer field of the record with key `key`, columns 13-17; 0 where there is no record.
int count_field(std::vector<std::string>& records, std::string_view key,
                const std::string& file_name) {
    const std::string* record = find_record(records, key);
    if (record == nullptr) return 0;
    const int value = integer_field(record_columns(*record, 13, 5));
    if (value < 0)
        fail("Error reading " + file_name + ": its " + std::string(trimmed(key)) +
             " record holds no number.");
    return value;
}

std::string& record_with_key(std::vector<std::string>& records, std::string_view key) {
    // cppcheck-suppress constVariable ; the record is handed on to be changed
    if (std::string* record = find_record(records, key)) return *record;
    records.emplace_back(key);
    return records.back();
}

// Finds the restraint histogram of `records`, or adds the records of a new one, and gathers
// the restraints that it holds already.
restraint_histogram restraint_histogram_of(std::vector<std::string>& records,
                                           const std::string& file_name,
                                           std::map<bond, int>& held) {
    restraint_histogram histogram;
    histogram.file_name = file_name;
    const int histograms = count_field(records, " EXPR  NHST ", file_name);
    for (int h = 1; h <= histograms && histogram.number == 0; ++h) {
        const std::string key = " EXPR  HTYP" + std::to_string(1 + (h - 1) / 12);
        const std::string* types = find_record(records, key);
        if (types != nullptr &&
            trimmed(record_columns(*types, 15 + 5 * static_cast<std::size_t>((h - 1) % 12), 4)) ==
                "RSN")
            histogram.number = h;
    }
    if (histogram.number != 0) {
        const std::string prefix = histogram_key(histogram.number, "BD");
        int last = count_field(records, histogram_key(histogram.number, " NBNDS"), file_name);
        for (const std::string& record : records)
            if (record.compare(0, prefix.size(), prefix) == 0) {
                ++held[bond_of(record_columns(record, 13, 40))];
                int number = 0;
                const std::string_view digits = record_columns(record, 9, 4);
                std::from_chars(digits.data(), digits.data() + digits.size(), number, 16);
                last = std::max(last, number);
            }
        histogram.next = last + 1;
        return histogram;
    }
    if (histograms >= max_histograms)
        fail("Error reading " + file_name + ": it holds " + std::to_string(max_histograms) +
             " histograms, the most that GSAS numbers, and none of restraints to add these to.");
    histogram.number = histograms + 1;
    put_columns(record_with_key(records, " EXPR  NHST "), 13, integer_columns(histogram.number, 5));
    std::string& types =
        record_with_key(records, " EXPR  HTYP" + std::to_string(1 + (histogram.number - 1) / 12));
    put_columns(types, 15 + 5 * static_cast<std::size_t>((histogram.number - 1) % 12), "RSN ");
    records.push_back(histogram_key(histogram.number, "  HNAM") + "  Bond distance restraints");
    records.push_back(histogram_key(histogram.number, " FACTR") + "    1.00000");
    return histogram;
}

// Writes `records` in the order of their keys, "     VERSION" first, each 80 columns wide.
void write_records(std::vector<std::string>& records, output_buffer& output) {
    std::stable_sort(
        records.begin(), records.end(), [](const std::string& a, const std::string& b) {
            const bool a_first = key_of(a) == "     VERSION", b_first = key_of(b) == "     VERSION";
            if (a_first != b_first) return a_first;
            // Keys shorter than 12 columns end in blanks.
            std::string ka(key_of(a)), kb(key_of(b));
            ka.resize(key_size, ' ');
            kb.resize(key_size, ' ');
            return ka < kb;
        });
    for (const std::string& record : records) {
        char* p = start_line(output, record_size + 1);
        p = write_text(p, record);
        for (std::size_t i = record.size(); i < record_size; ++i) *p++ = ' ';
        end_line(output, write_text(p, "\n"));
    }
}

// Columns 13-52 of the bond restraint record of `record`, its atoms numbered by `atoms` with
// `key` as room; fails on a restraint that the record cannot hold.
std::string bond_fields(const gsas_atom_list& atoms, const dist_restraint& record,
                        std::string& key) {
    int first = 0, second = 0;
    number_pair_by_label(atoms, record, first, second, key);
    std::string fields = integer_columns(atoms.phase, 3) + integer_columns(first, 5) +
                         integer_columns(second, 5) + integer_columns(1, 3) + integer_columns(0, 3);
    for (int axis = 0; axis < 3; ++axis) {
        const int cell = record.second.cell[axis] - record.first.cell[axis];
        if (cell < -99 || cell > 999)
            fail_on_line("atoms", record.line_number,
                         "the second atom's cell lies " + std::to_string(cell) +
                             " cells from the first's, more than GSAS's three columns hold");
        fields += integer_columns(cell, 3);
    }
    fields += six_columns(record.distance, "the distance", record.line_number);
    fields += six_columns(record.tolerance, "the tolerance", record.line_number);
    return fields;
}

} // namespace

void output_exp_constraints(std::istream& in, std::ostream& out,
                            const gsas_experiment& experiment) {
    const gsas_atom_list& atoms = experiment.atoms;
    std::vector<std::string> records = experiment.records;
    std::map<bond, int> held; // the restraints that the file holds, and how often
    restraint_histogram histogram = restraint_histogram_of(records, atoms.file_name, held);
    output_buffer output(out);

    restraint_reader reader(in, true);
    dist_restraint record;
    std::string key; // room for the labels' keys, kept from one restraint to the next
    for (;;) {
        const input_kind kind = read_restraint(reader, record);
        if (kind == input_kind::end_of_input) break;
        if (kind == input_kind::other_line) continue;
        std::string fields;
        try {
            fields = bond_fields(atoms, record, key);
            // After a fault the restraints are checked, and no more written.
            if (has_faults(reader)) continue;
            if (histogram.next > max_restraints)
                fail_on_line("atoms", record.line_number,
                             "it is restraint " + std::to_string(histogram.next) +
                                 " of the restraint histogram, and GSAS numbers no more than " +
                                 std::to_string(max_restraints));
        } catch (const restraint_fault& fault) {
            note_fault(reader, fault);
            continue;
        }
        auto known = held.find(bond_of(fields));
        if (known != held.end() && known->second > 0) {
            --known->second;
            continue;
        }
        records.push_back(histogram_key(histogram.number, "BD") + hexadecimal_4(histogram.next) +
                          fields);
        ++histogram.next;
    }
    // The copy holds every restraint before the first fault, as the other forms do.
    put_columns(record_with_key(records, histogram_key(histogram.number, " NBNDS")), 13,
                integer_columns(histogram.next - 1, 5));
    write_records(records, output);
    finish(output, reader);
}

} // namespace fenu
