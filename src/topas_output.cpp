#include "topas_output.hpp"

#include "error.hpp"
#include "restraint_input.hpp"
#include "restraint_output.hpp"

#include <array>       // std::array
#include <cstddef>     // std::size_t
#include <cstdint>     // std::int64_t
#include <cstring>     // std::memcpy
#include <string_view> // std::string_view

namespace fenu {

namespace {

// Two words of one atom field joined. Both lie in one line, so the label is never longer than a
// line, and a fixed array holds it whole without an allocation.
struct atom_label {
    std::array<char, max_line_length> text{};
    std::size_t size = 0;
};

bool operator==(const atom_label& a, const atom_label& b) {
    return a.size == b.size && std::memcmp(a.text.data(), b.text.data(), a.size) == 0;
}

// The two labels of one DIST line.
struct label_pair {
    atom_label first, second;
};

// The run of DIST lines being gathered; group_size 0 means that none is open.
struct restraint_group {
    std::int64_t group_size = 0;
    label_pair labels; ///< those of the group's lines
    double distance = 0, tolerance = 0;
};

// What a character is to the labels: it ends a word, it breaks the label's line (a quote or a
// control character would, between the double quotes of the output), or it is part of the label.
enum class label_char : unsigned char { part, ends_word, breaks_line };

constexpr auto label_chars = [] {
    std::array<label_char, 256> table{};
    for (int c = 0; c < 0x20; ++c) table[c] = label_char::breaks_line;
    table['"'] = table[0x7f] = label_char::breaks_line;
    for (char c : {' ', '\t', '\r', '\n', '\v', '\f', '(', ')', ',', '='})
        table[static_cast<unsigned char>(c)] = label_char::ends_word;
    return table;
}();

label_char kind_of(char c) {
    return label_chars[static_cast<unsigned char>(c)];
}

// The next word of the field at `p`, which is moved past it; empty when none is left.
std::string_view next_word(const char*& p, const char* end) {
    while (p != end && kind_of(*p) == label_char::ends_word) ++p;
    const char* first = p;
    while (p != end && kind_of(*p) != label_char::ends_word) ++p;
    return {first, static_cast<std::size_t>(p - first)};
}

// The separator keyword between two atoms, as Crystals writes it (TO) or as people do (to).
bool is_to(std::string_view word) {
    return word.size() == 2 && (word[0] | 0x20) == 't' && (word[1] | 0x20) == 'o';
}

// The labels of a DIST line: words 1 and 2 of its atom field joined, and words 3 and 4. Fails
// with "Error reading atom labels on line N." when the field has fewer than four words or a
// label would break its line.
void read_labels(const dist_restraint& record, label_pair& labels) {
    const char* p = record.atom_field.data();
    const char* const end = p + record.atom_field.size();
    labels.first.size = labels.second.size = 0;
    for (int i = 0; i < 4; ++i) {
        atom_label& label = i < 2 ? labels.first : labels.second;
        std::string_view word = next_word(p, end);
        while (is_to(word)) word = next_word(p, end);
        if (word.empty()) fail_on_line("atom labels", record.line_number);
        for (char c : word)
            if (kind_of(c) == label_char::breaks_line)
                fail_on_line("atom labels", record.line_number);
        std::memcpy(label.text.data() + label.size, word.data(), word.size());
        label.size += word.size();
    }
}

// Writes `label` at `p` and returns its end.
char* write_label(char* p, const atom_label& label) {
    return write_text(p, {label.text.data(), label.size});
}

// Writes the group's line, named after `index`.
void write_group(output_buffer& output, const restraint_group& group, std::int64_t index) {
    // Room for the labels, the numbers at their longest and the 28 characters of fixed text,
    // with some to spare.
    char* p =
        start_line(output, 2 * max_line_length + 2 * max_fixed_size + 2 * max_integer_size + 64);
    p = write_integer(write_text(p, "Restraint_N("), group.group_size);
    p = write_label(write_text(p, ", \""), group.labels.first);
    p = write_label(write_text(p, "\", \""), group.labels.second);
    p = write_integer(write_text(p, "\", rest"), index, 4);
    p = write_cached_fixed(output, write_text(p, ", "), group.distance);
    p = write_cached_fixed(output, write_text(p, ", "), group.tolerance);
    end_line(output, write_text(p, ")\n"));
}

} // namespace

void output_topas_constraints(std::istream& in, std::ostream& out) {
    restraint_reader reader(in);
    dist_restraint record;
    label_pair labels;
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

        read_labels(record, labels);
        if (group.group_size > 0 && labels.first == group.labels.first &&
            labels.second == group.labels.second) {
            ++group.group_size;
        } else {
            if (group.group_size > 0) write_group(output, group, restraint_index++);
            group.group_size = 1;
            group.labels = labels;
        }
        group.distance = record.distance;
        group.tolerance = record.tolerance;
    }
}

} // namespace fenu
