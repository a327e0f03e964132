// SPDX-License-Identifier: MIT
// Reads the atoms of a structure from a CIF, the file that GSAS-II imports a phase from: their
// labels as the file spells them, in one of its data blocks.
#pragma once

#include "atom_list.hpp" // atom_list

#include <string>      // std::string
#include <string_view> // std::string_view

namespace fenu {

/// True when this fenu was built with the CIF reader.
bool reads_cif();

/// Reads `text`, a CIF named `file_name` as messages show it, and keeps the atoms of its data
/// block `block` (1 to 9) among those that hold atoms (an `_atom_site_label` loop), or with
/// `block` 0, of the only one; `format` is the format word that named the file, for the advice
/// of a message. Each atom's number is its place in the block's list, from 1.
///
/// Fails, naming the file, when it is no CIF that the reader takes, or fenu was built without
/// it; when no block holds atoms, or several and none is named, or the one named is not there;
/// and when two atoms of the block have one label as the restraints name atoms (C(1), c1 and C1
/// are one).
atom_list read_cif_atoms(const std::string& text, const std::string& file_name, int block,
                         std::string_view format);

} // namespace fenu
