// SPDX-License-Identifier: MIT
// Writes distance restraints as TOPAS Restraint_N lines.
#include "topas_output.hpp"

#include "error.hpp"
#include "out_of_line.hpp" // FENU_OUT_OF_LINE
#include "restraint_input.hpp"
#include "restraint_output.hpp"

#include <algorithm>   // std::max
#include <array>       // std::array
#include <cstddef>     // std::size_t
#include <cstdint>     // std::int64_t
#include <cstring>     // std::memcpy
#include <memory>      // std::unique_ptr
#include <string_view> // std::string_view
#include <utility>     // std::swap

namespace fenu {

namespace {

// An atom's element and serial joined. A label is short, but each of its words may be as long as
// a line: its room grows to the longest label met.
struct atom_label {
    std::unique_ptr<char[]> text;
    std::size_t size = 0;
    std::size_t room = 0;
};

// Gives `label` room for `size` characters, what it holds lost.
FENU_OUT_OF_LINE void make_room(atom_label& label, std::size_t size) {
    label.room = std::max(size, std::size_t{64});
    label.text.reset(new char[label.room]);
}

// The run of restraints being gathered; group_size 0 means that none is open.
struct restraint_group {
    std::int64_t group_size = 0;
    atom_label first_label, second_label;
    restraint_number distance, tolerance;
};

// True when `label` is the atom's two words joined.
bool is_label(const atom_label& label, const atom_name& atom) {
    const char* text = label.text.get();
    const std::size_t split = atom.element.size();
    return label.size == split + atom.serial.size() &&
           std::string_view(text, split) == atom.element &&
           std::string_view(text + split, atom.serial.size()) == atom.serial;
}

// The characters that would break the output line between a label's quotes: a quote and the
// control characters.
constexpr auto breaks_line = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 0x20; ++c) table[c] = true;
    table['"'] = table[0x7f] = true;
    return table;
}();

// Makes `label` the atom's two words joined. Fails with "Error reading atom labels on line N."
// when the label would break its line.
void set_label(atom_label& label, const atom_name& atom) {
    const std::size_t size = atom.element.size() + atom.serial.size();
    if (size > label.room) make_room(label, size);
    char* text = label.text.get();
    bool breaks = false;
    for (std::string_view word : {atom.element, atom.serial})
        for (char c : word) {
            breaks |= breaks_line[static_cast<unsigned char>(c)];
            *text++ = c;
        }
    if (breaks) fail_on_line("atom labels", atom.line_number);
    label.size = size;
}

// Writes `label` at `p` and returns its end.
char* write_label(char* p, const atom_label& label) {
    return write_text(p, std::string_view(label.text.get(), label.size));
}

// The name of the next group's line, rest0000 on: its number in at least four digits, as
// printf's "%04d" writes it, counted up in place rather than written anew from an integer.
struct restraint_name {
    char digits[max_integer_size] = {'0', '0', '0', '0'};
    std::size_t size = 4;
};

void count_up(restraint_name& name) {
    std::size_t place = name.size;
    while (place > 0 && name.digits[place - 1] == '9') name.digits[--place] = '0';
    if (place > 0) {
        ++name.digits[place - 1];
    } else { // all nines: a 1 before as many zeros
        name.digits[0] = '1';
        name.digits[name.size++] = '0';
    }
}

// Writes the group's line, named `name`, and counts the name up.
void write_group(output_buffer& output, const restraint_group& group, restraint_name& name) {
    const std::size_t labels = group.first_label.size + group.second_label.size;
    // Room for the labels, the numbers at their longest and the 32 characters of fixed text,
    // with some to spare.
    char* p = start_line(output, labels + 2 * max_fixed_size + 2 * max_integer_size + 64);
    // Each label is two words of a line, so a line fits a block whatever its labels.
    static_assert(4 * max_line_length + 2 * max_fixed_size + 2 * max_integer_size + 64 <=
                      output_block_size,
                  "a TOPAS line longer than an output block");
    p = write_integer(write_text(p, "Restraint_N("), group.group_size);
    p = write_label(write_text(p, ", \""), group.first_label);
    p = write_label(write_text(p, "\", \""), group.second_label);
    p = write_text(p, "\", rest");
    std::memcpy(p, name.digits, sizeof name.digits); // a whole copy, with no call
    p += name.size;
    count_up(name);
    p = write_number(write_text(p, ", "), group.distance);
    p = write_number(write_text(p, ", "), group.tolerance);
    end_line(output, write_text(p, ")\n"));
}

} // namespace

conversion_summary output_topas_constraints(std::istream& in, std::ostream& out) {
    restraint_reader reader(in);
    dist_restraint record;
    restraint_group group;
    // The labels of the group that a new pair opens, made before the open group is written, so
    // that a label that fails leaves the open group as it stood.
    atom_label first_label, second_label;
    restraint_name name;
    output_buffer output(out);

    for (;;) {
        // At the first fault the open run is written as it stood, so that every restraint
        // before the fault is kept; after it, nothing more is written.
        const bool writing = !has_faults(reader);
        input_kind kind = read_restraint(reader, record);
        if (kind != input_kind::restraint) {
            if (group.group_size > 0 && writing) write_group(output, group, name);
            group.group_size = 0;
            if (kind == input_kind::end_of_input) return finish(output, reader, "topas");
            continue;
        }

        // Another distance or tolerance opens a run of its own, so that every target value
        // of the input is written.
        if (group.group_size > 0 && is_label(group.first_label, record.first) &&
            is_label(group.second_label, record.second) &&
            same_as_written(group.distance, record.distance) &&
            same_as_written(group.tolerance, record.tolerance)) {
            ++group.group_size; // labels checked when the group opened
        } else {
            try {
                set_label(first_label, record.first);
                set_label(second_label, record.second);
            } catch (const restraint_fault& fault) {
                if (group.group_size > 0 && writing) write_group(output, group, name);
                group.group_size = 0;
                note_fault(reader, fault);
                continue;
            }
            if (group.group_size > 0 && writing) write_group(output, group, name);
            group.group_size = 1;
            std::swap(group.first_label, first_label);
            std::swap(group.second_label, second_label);
        }
        group.distance = record.distance;
        group.tolerance = record.tolerance;
    }
}

} // namespace fenu
