#include "topas_output.hpp"

#include "restraint_input.hpp"
#include "restraint_output.hpp"

#include <algorithm>   // std::none_of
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

// The run of DIST lines being gathered; group_size 0 means that none is open.
struct restraint_group {
    std::int64_t group_size = 0;
    atom_label first_label, second_label;
    double distance = 0, tolerance = 0;
};

// Writes `label` at `p`, where room for a whole label array is reserved, and returns its end.
// The copy is of the whole array: one of a fixed size, with no call; what lies past the label's
// end is written over by what follows it.
char* write_label(char* p, const atom_label& label) {
    std::memcpy(p, label.text.data(), label.text.size());
    return p + label.size;
}

// Short texts compared byte by byte: cheaper here than a call to memcmp or memcpy.
bool same_text(const char* a, const char* b, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// True when `label` is `a` followed by `b`; compares without building the joined label.
bool is_label(const atom_label& label, std::string_view a, std::string_view b) {
    return label.size == a.size() + b.size() && same_text(label.text.data(), a.data(), a.size()) &&
           same_text(label.text.data() + a.size(), b.data(), b.size());
}

void set_label(atom_label& label, std::string_view a, std::string_view b) {
    label.size = a.size() + b.size();
    char* p = label.text.data();
    for (char c : a) *p++ = c;
    for (char c : b) *p++ = c;
}

// A label goes between double quotes on a line of its own: a quote or a control character (a
// carriage return, a tab, a NUL) in it would break that line for the program that reads it.
bool is_label_text(std::string_view text) {
    static constexpr auto breaks_line = [] {
        std::array<bool, 256> table{};
        for (int c = 0; c < 0x20; ++c) table[c] = true;
        table['"'] = table[0x7f] = true;
        return table;
    }();
    return std::none_of(text.begin(), text.end(),
                        [](char c) { return breaks_line[static_cast<unsigned char>(c)]; });
}

void write_group(output_buffer& output, const restraint_group& group,
                 std::int64_t restraint_index) {
    // Room for the whole label arrays, the numbers at their longest, the restraint name's
    // padding and the 32 characters of fixed text, with some to spare.
    char* p = start_line(output,
                         2 * max_line_length + 2 * max_fixed_size + 2 * max_integer_size + 4 + 64);
    p = write_integer(write_text(p, "Restraint_N("), group.group_size);
    p = write_label(write_text(p, ", \""), group.first_label);
    p = write_label(write_text(p, "\", \""), group.second_label);
    p = write_integer(write_text(p, "\", rest"), restraint_index, 4);
    p = write_cached_fixed(output, write_text(p, ", "), group.distance);
    p = write_cached_fixed(output, write_text(p, ", "), group.tolerance);
    end_line(output, write_text(p, ")\n"));
}

} // namespace

void output_topas_constraints(std::istream& in, std::ostream& out) {
    restraint_reader reader(in);
    dist_restraint record;
    restraint_group group;
    std::int64_t restraint_index = 0;
    output_buffer output(out);

    for (;;) {
        line_kind kind = read_restraint_line(reader, record);
        if (kind != line_kind::dist_line) {
            if (group.group_size > 0) write_group(output, group, restraint_index++);
            group.group_size = 0;
            if (kind == line_kind::end_of_input) return;
            continue;
        }

        // The terminator is no part of a label: it would split the output line, and a file
        // with CR LF endings must give what the same file with LF endings gives.
        std::string_view tokens[4];
        auto token = split_atom_field(strip_line_terminator(record.atom_field)).begin();
        for (std::size_t i = 0; i < 4; ++i) {
            if (i > 0) ++token;
            tokens[i] = *token;
            if (tokens[i].empty()) fail_on_line("atom labels", record.line_number);
        }
        // Only delimiters, all of them harmless, stand between the four tokens.
        const char* first = tokens[0].data();
        if (!is_label_text({first, static_cast<std::size_t>(tokens[3].end() - first)}))
            fail_on_line("atom labels", record.line_number);

        if (group.group_size > 0 && is_label(group.first_label, tokens[0], tokens[1]) &&
            is_label(group.second_label, tokens[2], tokens[3])) {
            ++group.group_size;
        } else {
            if (group.group_size > 0) write_group(output, group, restraint_index++);
            group.group_size = 1;
            set_label(group.first_label, tokens[0], tokens[1]);
            set_label(group.second_label, tokens[2], tokens[3]);
        }
        group.distance = record.distance;
        group.tolerance = record.tolerance;
    }
}

} // namespace fenu
