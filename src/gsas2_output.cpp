// SPDX-License-Identifier: MIT
// Writes distance restraints as GSAS-II's table of MOGUL bond restraints.
#include "gsas2_output.hpp"

#include "error.hpp"
#include "restraint_input.hpp"
#include "restraint_output.hpp"

#include <algorithm>     // std::any_of
#include <charconv>      // std::to_chars
#include <cmath>         // std::sqrt, std::nextafter, std::fabs
#include <cstdint>       // std::int64_t, std::uint64_t
#include <cstring>       // std::memcpy
#include <string>        // std::string
#include <string_view>   // std::string_view
#include <unordered_map> // std::unordered_map
#include <utility>       // std::pair
#include <vector>        // std::vector

namespace fenu {

namespace {

// The characters that a label may not hold in a table that GSAS-II splits at commas and its
// fragment at spaces: a quote, white space and the control characters. (White space and commas
// end an atom's words of a restraint before this.)
bool breaks_table(std::string_view word) {
    return std::any_of(word.begin(), word.end(), [](char c) {
        return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f || c == '"' || c == ',';
    });
}

// A row of the table: the restraints of one pair of labels with one distance and esd, or of
// three with one angle and esd.
struct table_row {
    restraint_kind kind = restraint_kind::distance;
    std::string labels; // the two or three, with a space between
    double distance = 0, esd = 0;
    std::int64_t line_number = 0; // of the first
    std::int64_t count = 0;
};

// The key of a row: its labels and the bits of its numbers.
struct row_key {
    std::string labels;
    std::uint64_t distance = 0, esd = 0;
    bool operator==(const row_key& other) const {
        return distance == other.distance && esd == other.esd && labels == other.labels;
    }
};

struct row_key_hash {
    std::size_t operator()(const row_key& key) const {
        return std::hash<std::string>()(key.labels) ^ (key.distance * 0x9E3779B97F4A7C15u) ^
               (key.esd * 0xC2B2AE3D27D4EB4Fu);
    }
};

std::uint64_t bits_of(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The weight that GSAS-II gives a restraint of esd `esd`, as Python computes 1/esd**2: each step
// rounded to a double, also where the processor's arithmetic is wider.
double weight_of(double esd) {
    volatile double square = esd * esd;
    volatile double weight = 1 / square;
    return weight;
}

// The esd whose weight is `count` times that of `esd`, as near as doubles come: found from
// esd/sqrt(count) among its neighbours.
double merged_esd(double esd, std::int64_t count) {
    if (count == 1) return esd;
    volatile double weight = static_cast<double>(count) * weight_of(esd);
    const double wanted = weight;
    double best = esd / std::sqrt(static_cast<double>(count));
    double best_off = std::fabs(weight_of(best) - wanted);
    double below = best, above = best;
    for (int step = 0; step < 64 && best_off != 0; ++step) {
        below = std::nextafter(below, 0.0);
        above = std::nextafter(above, 1.0e300);
        for (double candidate : {below, above}) {
            const double off = std::fabs(weight_of(candidate) - wanted);
            if (off < best_off) {
                best = candidate;
                best_off = off;
            }
        }
    }
    return best;
}

// Writes `value` at `p` in the fewest digits that read back as it, and returns the end.
char* write_shortest(char* p, double value) {
    return std::to_chars(p, p + 32, value).ptr;
}

// The atoms of `record`: two, or three for an angle.
std::size_t atom_count(const dist_restraint& record) {
    return record.kind == restraint_kind::angle ? 3 : 2;
}

// Gathers the rows of the restraints of `in`, labelled by `label(record, labels)`, which sets
// the first `atom_count(record)` of `labels` to the labels of the record's atoms or fails, and
// writes them on `out`.
template <class Label>
conversion_summary write_table(std::istream& in, std::ostream& out, Label label) {
    restraint_reader reader(in, false, true);
    dist_restraint record;
    std::vector<table_row> rows;
    std::unordered_map<row_key, std::size_t, row_key_hash> row_of;
    row_key key;
    std::string labels[3];
    for (;;) {
        const input_kind kind = read_restraint(reader, record);
        if (kind == input_kind::end_of_input) break;
        if (kind == input_kind::other_line) continue;
        try {
            label(record, labels);
        } catch (const restraint_fault& fault) {
            note_fault(reader, fault);
            continue;
        }
        // After a fault the restraints are checked, and no more gathered.
        if (has_faults(reader)) continue;
        // Two labels are a bond's and three an angle's: the key tells them apart.
        key.labels = labels[0];
        for (std::size_t i = 1; i < atom_count(record); ++i)
            key.labels.append(" ").append(labels[i]);
        key.distance = bits_of(record.distance.value);
        key.esd = bits_of(record.tolerance.value);
        const auto [found, added] = row_of.try_emplace(key, rows.size());
        if (added)
            rows.push_back({record.kind, key.labels, record.distance.value, record.tolerance.value,
                            record.line_number, 0});
        ++rows[found->second].count;
    }
    output_buffer output(out);
    put_text(output, "Type,Line,Fragment,Classification,Hits,Query value,Mean,Std. dev.,Source\n");
    for (const table_row& row : rows) {
        char* p = start_line(output, row.labels.size() + max_integer_size + 160);
        const bool angle = row.kind == restraint_kind::angle;
        p = write_integer(write_text(p, angle ? "angle," : "bond,"), row.line_number);
        p = write_text(write_text(p, ","), row.labels);
        p = write_shortest(write_text(p, angle ? ",ANGLE restraint,1," : ",DIST restraint,1,"),
                           row.distance);
        p = write_shortest(write_text(p, ","), row.distance);
        p = write_shortest(write_text(p, ","), merged_esd(row.esd, row.count));
        end_line(output, write_text(p, ",Crystals\n"));
    }
    return finish(output, reader, "gsas2");
}

} // namespace

conversion_summary output_gsas2_constraints(std::istream& in, std::ostream& out) {
    return write_table(in, out, [](const dist_restraint& record, std::string(&labels)[3]) {
        const atom_name* atoms[3] = {&record.first, &record.second, &record.third};
        for (std::size_t i = 0; i < atom_count(record); ++i) {
            if (breaks_table(atoms[i]->element) || breaks_table(atoms[i]->serial))
                fail_on_line("atom labels", atoms[i]->line_number);
            labels[i].assign(atoms[i]->element).append(atoms[i]->serial);
        }
        // GSAS-II skips a bond whose label its phase lacks, but stops at such an angle, with
        // the angles after it not read.
        if (record.kind == restraint_kind::angle)
            fail_on_line("atom labels", record.line_number,
                         "GSAS-II stops at an angle whose labels its phase does not hold; name the "
                         "phase's file after gsas2 (gsas2 phase.EXP, or its CIF), so that the "
                         "phase's own labels are written");
    });
}

conversion_summary output_gsas2_by_atom_list(std::istream& in, std::ostream& out,
                                             const atom_list& atoms) {
    return write_table(in, out, [&](const dist_restraint& record, std::string(&labels)[3]) {
        listed_triple found = {};
        if (record.kind == restraint_kind::angle) {
            found = atoms_of_triple(atoms, record, "atom labels");
        } else {
            const listed_pair pair = atoms_of_pair(atoms, record, "atom labels", true);
            found = {pair.first, pair.second, nullptr};
        }
        const atom_name* names[3] = {&record.first, &record.second, &record.third};
        for (std::size_t i = 0; i < atom_count(record); ++i) {
            if (breaks_table(found[i]->label))
                fail_on_line("atom labels", names[i]->line_number,
                             cat("the label ", shown(found[i]->label), " of ", name_of(*names[i]),
                                 " in ", atoms.place,
                                 " holds a character that GSAS-II's table cannot hold"));
            labels[i] = found[i]->label;
        }
    });
}

} // namespace fenu
