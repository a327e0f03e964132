// Reads the atom list of one phase of a GSAS experiment file (.EXP): each atom's label and its
// number, the number by which GSAS's restraints name it.
#pragma once

#include <istream>       // std::istream
#include <string>        // std::string
#include <string_view>   // std::string_view
#include <unordered_map> // std::unordered_map

namespace fenu {

/// The atoms of one phase, by label.
struct gsas_atom_list {
    std::string file_name; ///< the experiment file as the user named it, for messages
    int phase = 0;         ///< 1 to 9
    std::unordered_map<std::string, int> number_of; ///< by `label_key`: the atom's number
};

/// Appends to `key` the text by which the atom lists are looked up, of `label`: its letters in
/// upper case, its parentheses left out, so that C(1), c1 and C1 are one label.
void append_label_key(std::string_view label, std::string& key);

/// Reads the atom records of the experiment file `in`, named `file_name`, and keeps those of
/// `phase` (1 to 9), or with `phase` 0, of the only phase that has atoms. An atom record is an
/// 80-column line (ending in LF, CR LF or CR) whose columns 1-3 are "CRS", column 4 the phase's
/// digit, columns 7-8 "AT", columns 9-11 the atom's number and column 12 "A"; its label stands
/// in columns 63-70. Every other line is passed over, and nothing past a line's 80th column is
/// held. Fails with "Error reading `file_name`..." when a record's number is no number from 1 to
/// 999, two atoms of the phase have one label or one number, or the phase has no atoms: none at
/// all, not the one named, or several phases and none named.
gsas_atom_list read_gsas_atom_list(std::istream& in, const std::string& file_name, int phase);

} // namespace fenu
