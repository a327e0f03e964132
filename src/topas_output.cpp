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

// The words of a DIST line that make its two labels: 1 and 2, 3 and 4. They point into the
// reader's buffer, so that a line whose labels are those of the open group copies nothing.
struct label_words {
    std::string_view word[4];
};

// The run of DIST lines being gathered; group_size 0 means that none is open.
struct restraint_group {
    std::int64_t group_size = 0;
    atom_label first_label, second_label;
    restraint_number distance, tolerance;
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

// The separator keyword between two atoms, as Crystals writes it (TO) or as people do (to).
bool is_to(std::string_view word) {
    return word.size() == 2 && (word[0] | 0x20) == 't' && (word[1] | 0x20) == 'o';
}

// The words of a DIST line's labels, leaving out the word "to" in any letter case. Fails with
// "Error reading atom labels on line N." when the field has fewer than four such words or a
// label would break its line.
void read_label_words(const dist_restraint& record, label_words& words) {
    const char* p = record.atom_field.data();
    const char* const end = p + record.atom_field.size();
    bool breaks = false;
    for (std::string_view& word : words.word) {
        do {
            while (p != end && kind_of(*p) == label_char::ends_word) ++p;
            const char* first = p;
            for (label_char kind; p != end && (kind = kind_of(*p)) != label_char::ends_word; ++p)
                breaks |= kind == label_char::breaks_line;
            word = std::string_view(first, static_cast<std::size_t>(p - first));
        } while (is_to(word));
        if (word.empty()) fail_on_line("atom labels", record.line_number);
    }
    if (breaks) fail_on_line("atom labels", record.line_number);
}

// True when `label` is the two words joined.
bool is_label(const atom_label& label, std::string_view a, std::string_view b) {
    if (label.size != a.size() + b.size()) return false;
    // performance-critical; measured on 200,000 lines: words are a few characters, and these
    // loops, with the fixed copy of write_label, take 6% fewer instructions for TOPAS than calls
    // of memcmp and memcpy (which std::equal and std::copy call).
    const char* text = label.text.data();
    for (char c : a)
        if (*text++ != c) return false; // cppcheck-suppress useStlAlgorithm
    for (char c : b)
        if (*text++ != c) return false; // cppcheck-suppress useStlAlgorithm
    return true;
}

void set_label(atom_label& label, std::string_view a, std::string_view b) {
    char* text = label.text.data();
    for (char c : a) *text++ = c;
    for (char c : b) *text++ = c;
    label.size = a.size() + b.size();
}

// Writes `label` at `p`, where room for a whole label array is reserved, and returns its end.
char* write_label(char* p, const atom_label& label) {
    // Most labels are a few characters: one copy of a fixed 16 bytes, with no call, moves them.
    constexpr std::size_t short_label = 16;
    std::memcpy(p, label.text.data(), label.size <= short_label ? short_label : label.size);
    return p + label.size;
}

// Writes the group's line, named after `index`.
void write_group(output_buffer& output, const restraint_group& group, std::int64_t index) {
    // Room for the labels, the numbers at their longest and the 28 characters of fixed text,
    // with some to spare.
    char* p =
        start_line(output, 2 * max_line_length + 2 * max_fixed_size + 2 * max_integer_size + 64);
    p = write_integer(write_text(p, "Restraint_N("), group.group_size);
    p = write_label(write_text(p, ", \""), group.first_label);
    p = write_label(write_text(p, "\", \""), group.second_label);
    p = write_integer(write_text(p, "\", rest"), index, 4);
    p = write_cached_number(output, write_text(p, ", "), group.distance);
    p = write_cached_number(output, write_text(p, ", "), group.tolerance);
    end_line(output, write_text(p, ")\n"));
}

} // namespace

void output_topas_constraints(std::istream& in, std::ostream& out) {
    restraint_reader reader(in);
    dist_restraint record;
    label_words words;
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

        read_label_words(record, words);
        const std::string_view* w = words.word;
        if (group.group_size > 0 && is_label(group.first_label, w[0], w[1]) &&
            is_label(group.second_label, w[2], w[3])) {
            ++group.group_size;
        } else {
            if (group.group_size > 0) write_group(output, group, restraint_index++);
            group.group_size = 1;
            set_label(group.first_label, w[0], w[1]);
            set_label(group.second_label, w[2], w[3]);
        }
        group.distance = record.distance;
        group.tolerance = record.tolerance;
    }
}

} // namespace fenu
