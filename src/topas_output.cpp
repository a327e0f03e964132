#include "topas_output.hpp"

#include "restraint_input.hpp"
#include "restraint_output.hpp"

#include <algorithm>   // std::none_of
#include <cstdint>     // std::int64_t
#include <string>      // std::string
#include <string_view> // std::string_view
#include <vector>      // std::vector

namespace fenu {

namespace {

// The run of DIST lines being gathered; group_size 0 means that none is open.
struct restraint_group {
    std::int64_t group_size = 0;
    std::string first_label, second_label;
    double distance = 0, tolerance = 0;
};

// True when `label` is `a` followed by `b`; compares without building the joined label.
bool is_label(std::string_view label, std::string_view a, std::string_view b) {
    return label.size() == a.size() + b.size() && label.substr(0, a.size()) == a &&
           label.substr(a.size()) == b;
}

// A label goes between double quotes on a line of its own: a quote or a control character (a
// carriage return, a tab, a NUL) in it would break that line for the program that reads it.
bool is_label_text(std::string_view token) {
    return std::none_of(token.begin(), token.end(), [](char c) {
        return c == '"' || static_cast<unsigned char>(c) < 0x20 || c == '\x7f';
    });
}

void write_group(std::ostream& out, const restraint_group& group, std::int64_t restraint_index,
                 std::string& line) {
    line = "Restraint_N(";
    append_integer(line, group.group_size);
    line += ", \"";
    line += group.first_label;
    line += "\", \"";
    line += group.second_label;
    line += "\", rest";
    append_integer(line, restraint_index, 4);
    line += ", ";
    append_fixed(line, group.distance);
    line += ", ";
    append_fixed(line, group.tolerance);
    line += ")\n";
    write_text(out, line);
}

} // namespace

void output_topas_constraints(std::istream& in, std::ostream& out) {
    restraint_reader reader(in);
    dist_restraint record;
    std::vector<std::string_view> tokens;
    restraint_group group;
    std::int64_t restraint_index = 0;
    std::string line;

    for (;;) {
        line_kind kind = read_restraint_line(reader, record);
        if (kind != line_kind::dist_line) {
            if (group.group_size > 0) write_group(out, group, restraint_index++, line);
            group.group_size = 0;
            if (kind == line_kind::end_of_input) return;
            continue;
        }

        // The terminator is no part of a label: it would split the output line, and a file
        // with CR LF endings must give what the same file with LF endings gives.
        split_atom_field(strip_line_terminator(record.atom_field), tokens);
        if (tokens.size() < 4 || !is_label_text(tokens[0]) || !is_label_text(tokens[1]) ||
            !is_label_text(tokens[2]) || !is_label_text(tokens[3]))
            fail_on_line("atom labels", record.line_number);

        if (group.group_size > 0 && is_label(group.first_label, tokens[0], tokens[1]) &&
            is_label(group.second_label, tokens[2], tokens[3])) {
            ++group.group_size;
        } else {
            if (group.group_size > 0) write_group(out, group, restraint_index++, line);
            group.group_size = 1;
            group.first_label.assign(tokens[0]).append(tokens[1]);
            group.second_label.assign(tokens[2]).append(tokens[3]);
        }
        group.distance = record.distance;
        group.tolerance = record.tolerance;
    }
}

} // namespace fenu
