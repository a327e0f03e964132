#include "gsas_experiment.hpp"

#include "error.hpp"
#include "scan_rules.hpp"

#include <cstddef>   // std::size_t
#include <cstdint>   // std::int64_t
#include <exception> // std::exception
#include <string>    // std::string, std::to_string
#include <vector>    // std::vector

namespace fenu {

namespace {

constexpr std::size_t record_size = 80;

// An atom record as it stands in the file, checked once its phase is known to be the one taken.
struct atom_record {
    int phase = 0;
    std::string number, label; // columns 9-11 and 63-70, without their blanks
    std::int64_t line_number = 0;
};

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_c_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_c_blank(text.back())) text.remove_suffix(1);
    return text;
}

// Keeps `line`, the first columns of a record, when it is an atom record.
void take_record(std::string_view line, std::int64_t line_number, std::vector<atom_record>& atoms) {
    if (line.size() < 12 || line.substr(0, 3) != "CRS" || line[3] < '1' || line[3] > '9' ||
        line.substr(6, 2) != "AT" || line[11] != 'A')
        return;
    const std::string_view label = line.size() > 62 ? line.substr(62, 8) : std::string_view();
    atoms.push_back({line[3] - '0', std::string(trimmed(line.substr(8, 3))),
                     std::string(trimmed(label)), line_number});
}

// The number of an atom record: 1 to 999, or -1.
int atom_number(std::string_view text) {
    if (text.empty()) return -1;
    int value = 0;
    for (char c : text) {
        if (!is_digit(c)) return -1;
        value = value * 10 + (c - '0');
    }
    return value >= 1 ? value : -1;
}

// The phase to take: `phase` when it has atoms, else the only one that has.
int chosen_phase(const std::vector<atom_record>& atoms, const std::string& file_name, int phase) {
    bool has_atoms[10] = {};
    for (const atom_record& atom : atoms) has_atoms[atom.phase] = true;
    if (phase != 0) {
        if (!has_atoms[phase])
            fail("Error reading " + file_name + ": it holds no atoms of phase " +
                 std::to_string(phase) + ".");
        return phase;
    }
    std::vector<int> phases;
    for (int p = 1; p <= 9; ++p)
        if (has_atoms[p]) phases.push_back(p);
    if (phases.empty()) fail("Error reading " + file_name + ": it holds no atoms of any phase.");
    if (phases.size() == 1) return phases[0];
    std::string list;
    for (std::size_t i = 0; i < phases.size(); ++i) {
        if (i > 0) list += i + 1 < phases.size() ? ", " : " and ";
        list += std::to_string(phases[i]);
    }
    fail("Error reading " + file_name + ": it holds atoms of phases " + list +
         "; name one after it, as in gsas " + file_name + " " + std::to_string(phases[0]) + ".");
}

} // namespace

void append_label_key(std::string_view label, std::string& key) {
    for (char c : label)
        if (c != '(' && c != ')') key += c_upper(c);
}

gsas_atom_list read_gsas_atom_list(std::istream& in, const std::string& file_name, int phase) {
    std::vector<atom_record> atoms;
    std::string line; // the first record_size columns of the line being read
    std::int64_t line_number = 1;
    bool after_cr = false; // the last byte was a CR, whose LF, if one follows, ends no line
    char block[64 * 1024];
    for (;;) {
        std::streamsize got = 0;
        try {
            got = in.rdbuf()->sgetn(block, sizeof block);
        } catch (const std::exception&) {
            fail("Error reading " + file_name + " after line " + std::to_string(line_number - 1) +
                 ".");
        }
        if (got <= 0) break;
        for (std::streamsize i = 0; i < got; ++i) {
            const char c = block[i];
            if (c == '\n' && after_cr) {
                after_cr = false;
                continue;
            }
            after_cr = c == '\r';
            if (c != '\n' && c != '\r') {
                if (line.size() < record_size) line += c;
                continue;
            }
            take_record(line, line_number++, atoms);
            line.clear();
        }
    }
    take_record(line, line_number, atoms);

    gsas_atom_list list;
    list.file_name = file_name;
    list.phase = chosen_phase(atoms, file_name, phase);
    std::unordered_map<int, std::int64_t> line_of_number;
    std::unordered_map<std::string, std::int64_t> line_of_label;
    for (const atom_record& atom : atoms) {
        if (atom.phase != list.phase) continue;
        const std::string where =
            "Error reading " + file_name + " on line " + std::to_string(atom.line_number) + ": ";
        const int number = atom_number(atom.number);
        if (number < 0)
            fail(where + "the atom number \"" + shown(atom.number) +
                 "\" is no number from 1 to 999.");
        if (atom.label.empty()) continue; // no atom of the restraints can name it
        std::string key;
        append_label_key(atom.label, key);
        if (auto [known, added] = line_of_label.try_emplace(key, atom.line_number); !added)
            fail(where + "the atom " + shown(atom.label) + " has the label of the atom on line " +
                 std::to_string(known->second) + ", and the restraints name atoms by label.");
        if (auto [known, added] = line_of_number.try_emplace(number, atom.line_number); !added)
            fail(where + "the atom " + shown(atom.label) + " has the number " +
                 std::to_string(number) + " of the atom on line " + std::to_string(known->second) +
                 ".");
        list.number_of.emplace(key, number);
    }
    return list;
}

} // namespace fenu
