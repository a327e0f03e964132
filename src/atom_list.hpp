// SPDX-License-Identifier: MIT
// The atoms of one phase of a structure file, found by label as the restraints name them: C(1),
// c1 and C1 are one label.
#pragma once

#include "restraint_input.hpp" // atom_name, dist_restraint

#include <array>         // std::array
#include <cstddef>       // std::size_t
#include <cstdint>       // std::uint32_t, std::uint64_t
#include <string>        // std::string
#include <string_view>   // std::string_view
#include <unordered_map> // std::unordered_map
#include <vector>        // std::vector

namespace fenu {

/// An atom of a phase.
struct listed_atom {
    int number = 0;    ///< GSAS's number of the atom; in a CIF, its place in the atom list
    std::string label; ///< as the file spells it
};

/// Places by packed keys, a key never 0: an open table of twice as many slots as keys, or more,
/// found by one multiplication and a probe, since every restraint's atom is looked up here.
struct packed_table {
    std::vector<std::uint64_t> keys = std::vector<std::uint64_t>(16); ///< 0 for an empty slot
    std::vector<std::uint32_t> places = std::vector<std::uint32_t>(16);
    std::size_t count = 0;
};

/// The place of `key` in `table`, or null.
inline const std::uint32_t* find_packed(const packed_table& table, std::uint64_t key) {
    const std::size_t mask = table.keys.size() - 1;
    for (std::size_t slot = (key * 0x9E3779B97F4A7C15u) >> 40 & mask;; slot = (slot + 1) & mask) {
        if (table.keys[slot] == key) return &table.places[slot];
        if (table.keys[slot] == 0) return nullptr;
    }
}

/// Adds `key`, not held yet, at `place`.
void add_packed(packed_table& table, std::uint64_t key, std::uint32_t place);

/// The atoms of one phase, by label.
struct atom_list {
    std::string file_name; ///< as messages show it
    int phase = 0;         ///< 1 to 9: the phase, or the CIF's data block, that holds the atoms
    std::string place;     ///< where the atoms are, as a message says it: "phase 1 of SUCROSE.EXP"
    std::vector<listed_atom> atoms;
    /// Each atom's place in `atoms`, by its label's key (letters in upper case, parentheses left
    /// out): in `short_keys` a key of up to 8 characters, packed into an integer, since GSAS's
    /// labels have 8 columns and a look-up costs no string; in `long_keys` the rest.
    packed_table short_keys;
    std::unordered_map<std::string, std::uint32_t> long_keys;
};

/// Adds `atom` to `list` and returns null; or, when its label's key is that of an atom the list
/// holds already, adds nothing and returns that atom.
const listed_atom* add_atom(atom_list& list, listed_atom atom);

/// The atom that `list` holds under the label of `element` and `serial` joined, or null.
const listed_atom* find_atom(const atom_list& list, std::string_view element,
                             std::string_view serial);

/// The two atoms of a restraint as an atom list names them.
struct listed_pair {
    const listed_atom* first;
    const listed_atom* second;
};

/// The two atoms of `restraint` in `list`. Fails with "Error reading `what` on line N: ..."
/// naming each atom of the pair that the list does not hold, or the two when they are one atom
/// of the list and `same_allowed` is false.
listed_pair atoms_of_pair(const atom_list& list, const dist_restraint& restraint,
                          std::string_view what, bool same_allowed = false);

/// The three atoms of an angle restraint as an atom list names them, the one at the angle
/// second.
using listed_triple = std::array<const listed_atom*, 3>;

/// The three atoms of `restraint`, an angle, in `list`. Fails with "Error reading `what` on line
/// N: ..." naming each atom that the list does not hold, and two that are one atom of the list.
listed_triple atoms_of_triple(const atom_list& list, const dist_restraint& restraint,
                              std::string_view what);

/// The atom as a message names it: "C(12)".
std::string name_of(const atom_name& atom);

} // namespace fenu
