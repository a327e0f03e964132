// SPDX-License-Identifier: MIT
// Writes distance restraints as GSAS-II's table of MOGUL bond restraints.
#include "gsas2_output.hpp"

#include "error.hpp"
#include "restraint_input.hpp"
#include "restraint_output.hpp"

#include <algorithm>     // std::any_of, std::copy
#include <charconv>      // std::to_chars
#include <cmath>         // std::sqrt, std::nextafter, std::fabs
#include <cstdint>       // std::int64_t, std::uint64_t
#include <cstring>       // std::memcpy, std::memmove
#include <deque>         // std::deque
#include <iterator>      // std::begin, std::end
#include <memory>        // std::make_unique
#include <string>        // std::string
#include <string_view>   // std::string_view
#include <unordered_map> // std::unordered_map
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
// three with one angle and esd. The labels are named by their places in the conversion's table
// of labels.
struct table_row {
    restraint_kind kind = restraint_kind::distance;
    std::uint32_t labels[3] = {};
    restraint_number distance, esd;
    std::int64_t line_number = 0; // of the first
    std::int64_t count = 0;
};

// The key of a row: its kind, its labels and the bits of its numbers.
struct row_key {
    std::uint32_t labels[3] = {};
    restraint_kind kind = restraint_kind::distance;
    std::uint64_t distance = 0, esd = 0;
    bool operator==(const row_key& other) const {
        return distance == other.distance && esd == other.esd && kind == other.kind &&
               labels[0] == other.labels[0] && labels[1] == other.labels[1] &&
               labels[2] == other.labels[2];
    }
};

struct row_key_hash {
    std::size_t operator()(const row_key& key) const {
        std::uint64_t h = key.distance * 0x9E3779B97F4A7C15u ^ key.esd * 0xC2B2AE3D27D4EB4Fu;
        h = (h ^ key.labels[0]) * 0xFF51AFD7ED558CCDu;
        h = (h ^ key.labels[1]) * 0xFF51AFD7ED558CCDu;
        h = (h ^ key.labels[2]) * 0xFF51AFD7ED558CCDu;
        return static_cast<std::size_t>(h ^ (h >> 29) ^ static_cast<std::uint64_t>(key.kind));
    }
};

std::uint64_t bits_of(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

row_key key_of(const table_row& row) {
    row_key key;
    std::copy(std::begin(row.labels), std::end(row.labels), key.labels);
    key.kind = row.kind;
    key.distance = bits_of(row.distance.value);
    key.esd = bits_of(row.esd.value);
    return key;
}

// A slot of the table of rows that holds none.
constexpr std::uint32_t empty_slot = 0xFFFFFFFF;

// The table of `rows` with twice the slots of `slots`.
std::vector<std::uint32_t> with_room(const std::vector<std::uint32_t>& slots,
                                     const std::vector<table_row>& rows) {
    std::vector<std::uint32_t> larger(2 * slots.size(), empty_slot);
    for (std::uint32_t row : slots) {
        if (row == empty_slot) continue;
        std::size_t slot = row_key_hash()(key_of(rows[row])) & (larger.size() - 1);
        while (larger[slot] != empty_slot) slot = (slot + 1) & (larger.size() - 1);
        larger[slot] = row;
    }
    return larger;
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
    // Rounded to a double, as x87 arithmetic would not by itself.
    volatile double root = std::sqrt(static_cast<double>(count));
    volatile double first = esd / root;
    const double start = first;
    // The weight falls as the esd grows, so the distance to the one wanted falls and then grows
    // on either side: each side is walked until it grows, up to 64 steps, through steps of one
    // weight. The nearest of the start and the two sides' best wins, the nearer to the start
    // where they tie, the lower where both tie: the esd that a search of 64 steps each way finds.
    struct side {
        double esd;
        double off;
        int steps;
    };
    auto walk = [&](double towards) {
        side best = {start, std::fabs(weight_of(start) - wanted), 0};
        double at = start;
        for (int step = 1; step <= 64 && best.off != 0; ++step) {
            at = std::nextafter(at, towards);
            const double off = std::fabs(weight_of(at) - wanted);
            if (off > best.off) break;
            if (off < best.off) best = {at, off, step};
        }
        return best;
    };
    const side below = walk(0.0);
    const side above = walk(1.0e300);
    if (above.off < below.off || (above.off == below.off && above.steps < below.steps))
        return above.esd;
    return below.esd;
}

// The text of merged esds, by the esd and the count: a table's rows repeat a few esds.
struct merged_texts {
    struct entry {
        std::uint64_t esd = 0;
        std::int64_t count = 0; // 0 for none
        unsigned char size = 0;
        char text[32];
    };
    entry entries[256];
};

// Writes the esd of `row` at `p`, in the fewest digits that read back as it, and returns the end:
// one restraint's as read, several merged into one of their weight.
char* write_esd(char* p, const table_row& row, merged_texts& merged) {
    if (row.count == 1) return write_shortest(p, row.esd, shortest_form::general);
    const std::uint64_t esd = bits_of(row.esd.value);
    merged_texts::entry& entry =
        merged.entries[(esd * 0x9E3779B97F4A7C15u + static_cast<std::uint64_t>(row.count)) >> 56];
    if (entry.count != row.count || entry.esd != esd) {
        entry.esd = esd;
        entry.count = row.count;
        const char* end = std::to_chars(entry.text, entry.text + sizeof entry.text,
                                        merged_esd(row.esd.value, row.count))
                              .ptr;
        entry.size = static_cast<unsigned char>(end - entry.text);
    }
    return write_text(p, std::string_view(entry.text, entry.size));
}

// The atoms of `record`: two, or three for an angle.
std::size_t atom_count(const dist_restraint& record) {
    return record.kind == restraint_kind::angle ? 3 : 2;
}

// Gathers the rows of the restraints of `in`, labelled by `label(record, labels)`, which sets
// the first `atom_count(record)` of `labels` to the numbers of the record's atoms' labels or
// fails, and writes them on `out`, each label as `text(number)` gives it.
template <class Label, class Text>
conversion_summary write_table(std::istream& in, std::ostream& out, Label label, Text text) {
    restraint_reader reader(in, false, true);
    dist_restraint record;
    std::vector<table_row> rows;
    // Each row's place in `rows` by its key, in a table of twice as many slots as rows, or
    // more, found by linear probing: no allocation a row.
    std::vector<std::uint32_t> slots(1024, empty_slot);
    row_key key;
    for (;;) {
        const input_kind kind = read_restraint(reader, record);
        if (kind == input_kind::end_of_input) break;
        if (kind == input_kind::other_line) continue;
        try {
            key.labels[2] = 0;
            label(record, key.labels);
        } catch (const restraint_fault& fault) {
            note_fault(reader, fault);
            continue;
        }
        // After a fault the restraints are checked, and no more gathered.
        if (has_faults(reader)) continue;
        key.kind = record.kind;
        key.distance = bits_of(record.distance.value);
        key.esd = bits_of(record.tolerance.value);
        std::size_t slot = row_key_hash()(key) & (slots.size() - 1);
        while (slots[slot] != empty_slot && !(key_of(rows[slots[slot]]) == key))
            slot = (slot + 1) & (slots.size() - 1);
        if (slots[slot] == empty_slot) {
            slots[slot] = static_cast<std::uint32_t>(rows.size());
            rows.push_back({record.kind,
                            {key.labels[0], key.labels[1], key.labels[2]},
                            record.distance,
                            record.tolerance,
                            record.line_number,
                            1});
            if (2 * rows.size() > slots.size()) slots = with_room(slots, rows);
        } else {
            ++rows[slots[slot]].count;
        }
    }
    output_buffer output(out);
    auto merged = std::make_unique<merged_texts>();
    put_text(output, "Type,Line,Fragment,Classification,Hits,Query value,Mean,Std. dev.,Source\n");
    for (const table_row& row : rows) {
        const bool angle = row.kind == restraint_kind::angle;
        const std::string_view labels[3] = {text(row.labels[0]), text(row.labels[1]),
                                            angle ? text(row.labels[2]) : std::string_view()};
        char* p = start_line(output, labels[0].size() + labels[1].size() + labels[2].size() +
                                         max_integer_size + 160);
        p = write_integer(write_text(p, angle ? "angle," : "bond,"), row.line_number);
        p = write_text(write_text(p, ","), labels[0]);
        p = write_text(write_text(p, " "), labels[1]);
        if (angle) p = write_text(write_text(p, " "), labels[2]);
        // The distance twice, as the query and the mean.
        char* const distance = write_text(p, angle ? ",ANGLE restraint,1," : ",DIST restraint,1,");
        p = write_shortest(distance, row.distance, shortest_form::general);
        const auto size = static_cast<std::size_t>(p - distance);
        *p++ = ',';
        std::memmove(p, distance, size);
        p = write_esd(write_text(p + size, ","), row, *merged);
        end_line(output, write_text(p, ",Crystals\n"));
    }
    return finish(output, reader, "gsas2");
}

} // namespace

conversion_summary output_gsas2_constraints(std::istream& in, std::ostream& out) {
    // The labels as typed, each kept once, numbered as met.
    std::deque<std::string> texts;
    std::unordered_map<std::string_view, std::uint32_t> numbers;
    std::string typed;
    return write_table(
        in, out,
        [&](const dist_restraint& record, std::uint32_t(&labels)[3]) {
            const atom_name* atoms[3] = {&record.first, &record.second, &record.third};
            for (std::size_t i = 0; i < atom_count(record); ++i) {
                if (breaks_table(atoms[i]->element) || breaks_table(atoms[i]->serial))
                    fail_on_line("atom labels", atoms[i]->line_number);
                typed.assign(atoms[i]->element).append(atoms[i]->serial);
                auto found = numbers.find(typed);
                if (found == numbers.end()) {
                    texts.push_back(typed);
                    found =
                        numbers.emplace(texts.back(), static_cast<std::uint32_t>(texts.size() - 1))
                            .first;
                }
                labels[i] = found->second;
            }
            // GSAS-II skips a bond whose label its phase lacks, but stops at such an angle, with
            // the angles after it not read.
            if (record.kind == restraint_kind::angle)
                fail_on_line("atom labels", record.line_number,
                             "GSAS-II stops at an angle whose labels its phase does not hold; name "
                             "the phase's file after gsas2 (gsas2 phase.EXP, or its CIF), so that "
                             "the phase's own labels are written");
        },
        [&](std::uint32_t number) { return std::string_view(texts[number]); });
}

conversion_summary output_gsas2_by_atom_list(std::istream& in, std::ostream& out,
                                             const atom_list& atoms) {
    // Each atom's label checked once, where a restraint first names it: 0 not yet, 1 fit for the
    // table, 2 not.
    std::vector<unsigned char> checked(atoms.atoms.size());
    return write_table(
        in, out,
        [&](const dist_restraint& record, std::uint32_t(&labels)[3]) {
            listed_triple found = {};
            if (record.kind == restraint_kind::angle) {
                found = atoms_of_triple(atoms, record, "atom labels");
            } else {
                const listed_pair pair = atoms_of_pair(atoms, record, "atom labels", true);
                found = {pair.first, pair.second, nullptr};
            }
            const atom_name* names[3] = {&record.first, &record.second, &record.third};
            for (std::size_t i = 0; i < atom_count(record); ++i) {
                const auto place = static_cast<std::size_t>(found[i] - atoms.atoms.data());
                if (checked[place] == 0) checked[place] = breaks_table(found[i]->label) ? 2 : 1;
                if (checked[place] == 2)
                    fail_on_line("atom labels", names[i]->line_number,
                                 cat("the label ", shown(found[i]->label), " of ",
                                     name_of(*names[i]), " in ", atoms.place,
                                     " holds a character that GSAS-II's table cannot hold"));
                labels[i] = static_cast<std::uint32_t>(place);
            }
        },
        [&](std::uint32_t place) { return std::string_view(atoms.atoms[place].label); });
}

} // namespace fenu
