#include "topas_output.hpp"

#include "restraint_input.hpp"
#include "restraint_output.hpp"

#include <array>       // std::array
#include <cstddef>     // std::size_t
#include <cstdint>     // std::int64_t
#include <cstring>     // std::memcpy
#include <string_view> // std::string_view

namespace fenu {

namespace {

// Two tokens of one atom field joined. Both lie in one line, so the label is never longer than a
// line, and a fixed array holds it whole without an allocation or a call.
struct atom_label {
    std::array<char, max_line_length> text{};
    std::size_t size = 0;
};

// The two labels of one DIST line.
struct label_pair {
    atom_label first, second;
};

// The run of DIST lines being gathered; group_size 0 means that none is open.
struct restraint_group {
    std::int64_t group_size = 0;
    const label_pair* labels = nullptr; ///< those of the group's first line
    double distance = 0, tolerance = 0;
};

// Most labels are a few characters: one copy of this fixed size, with no call, moves them whole.
constexpr std::size_t short_label_size = 16;

// Writes `label` at `p`, where room for a whole label array is reserved, and returns its end.
// What lies past the label's end is written over by what follows it.
char* write_label(char* p, const atom_label& label) {
    if (label.size <= short_label_size)
        std::memcpy(p, label.text.data(), short_label_size);
    else
        std::memcpy(p, label.text.data(), label.size);
    return p + label.size;
}

bool operator==(const atom_label& a, const atom_label& b) {
    if (a.size != b.size) return false;
    // Short texts compared byte by byte: cheaper here than a call to memcmp.
    for (std::size_t i = 0; i < a.size; ++i)
        if (a.text[i] != b.text[i]) return false;
    return true;
}

bool operator==(const label_pair& a, const label_pair& b) {
    return a.first == b.first && a.second == b.second;
}

// A label goes between double quotes on a line of its own: a quote or a control character (a
// carriage return, a tab, a NUL) in it would break that line for the program that reads it.
constexpr auto breaks_label = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 0x20; ++c) table[c] = true;
    table['"'] = table[0x7f] = true;
    return table;
}();

// Appends `token` to `label`; false when it holds a character that would break the label's line.
bool append_token(atom_label& label, std::string_view token) {
    char* p = label.text.data() + label.size;
    bool breaks = false;
    for (char c : token) {
        breaks |= breaks_label[static_cast<unsigned char>(c)];
        *p++ = c;
    }
    label.size += token.size();
    return !breaks;
}

// The labels of a DIST line: tokens 1 and 2 of its atom field joined, and tokens 3 and 4. Fails
// with "Error reading atom labels on line N." when the field has fewer than four tokens or a
// label would break its line.
void read_labels(const dist_restraint& record, label_pair& labels) {
    // The terminator is no part of a label: it would split the output line, and a file with
    // CR LF endings must give what the same file with LF endings gives.
    auto token = split_atom_field(strip_line_terminator(record.atom_field)).begin();
    labels.first.size = labels.second.size = 0;
    atom_label* joined[] = {&labels.first, &labels.first, &labels.second, &labels.second};
    bool ok = true;
    for (std::size_t i = 0; i < 4; ++i) {
        if (i > 0) ++token; // no further: the rest of the field is never cut
        if ((*token).empty()) fail_on_line("atom labels", record.line_number);
        ok &= append_token(*joined[i], *token);
    }
    if (!ok) fail_on_line("atom labels", record.line_number);
}

// The name of the next restraint, rest0000, rest0001 and on, kept as text and counted up in
// place: one digit changes on most steps, where writing the number anew costs a division for
// every two digits.
struct restraint_name {
    char text[32] = "rest0000"; // room for the digits of any 64-bit count
    std::size_t size = 8;
};

void count_up(restraint_name& name) {
    char* const first_digit = name.text + 4;
    for (char* digit = name.text + name.size; digit != first_digit;) {
        if (*--digit != '9') {
            ++*digit;
            return;
        }
        *digit = '0';
    }
    // All nines before: one digit more, a one and then zeros.
    *first_digit = '1';
    name.text[name.size++] = '0';
}

// Writes the group's line under `name`, and counts the name up for the next group.
void write_group(output_buffer& output, const restraint_group& group, restraint_name& name) {
    // Room for the whole label arrays and name text, the numbers at their longest and the 28
    // characters of fixed text, with some to spare.
    char* p = start_line(output, 2 * max_line_length + sizeof name.text + 2 * max_fixed_size +
                                     max_integer_size + 64);
    p = write_integer(write_text(p, "Restraint_N("), group.group_size);
    p = write_label(write_text(p, ", \""), group.labels->first);
    p = write_label(write_text(p, "\", \""), group.labels->second);
    std::memcpy(write_text(p, "\", "), name.text, sizeof name.text); // a fixed copy, with no call
    p += 3 + name.size;
    count_up(name);
    p = write_cached_fixed(output, write_text(p, ", "), group.distance);
    p = write_cached_fixed(output, write_text(p, ", "), group.tolerance);
    end_line(output, write_text(p, ")\n"));
}

} // namespace

void output_topas_constraints(std::istream& in, std::ostream& out) {
    restraint_reader reader(in);
    dist_restraint record;
    // Each line's labels are read into the slot that the open group does not hold; a line that
    // opens a group hands its slot over, so that labels are never copied.
    label_pair slots[2];
    label_pair* labels = &slots[0];
    restraint_group group;
    restraint_name name;
    output_buffer output(out);

    for (;;) {
        line_kind kind = read_restraint_line(reader, record);
        if (kind != line_kind::dist_line) {
            if (group.group_size > 0) write_group(output, group, name);
            group.group_size = 0;
            if (kind == line_kind::end_of_input) return;
            continue;
        }

        read_labels(record, *labels);
        if (group.group_size > 0 && *labels == *group.labels) {
            ++group.group_size;
        } else {
            if (group.group_size > 0) write_group(output, group, name);
            group.group_size = 1;
            group.labels = labels;
            labels = labels == &slots[0] ? &slots[1] : &slots[0];
        }
        group.distance = record.distance;
        group.tolerance = record.tolerance;
    }
}

} // namespace fenu
