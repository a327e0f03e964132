// SPDX-License-Identifier: MIT
// The operator lists that Crystals and GSAS make for the space group symbols they take.
#pragma once

#include <cstddef>  // std::size_t
#include <iterator> // std::size

namespace fenu {

/// The LIST 2 that Crystals' \SPACEGROUP makes for a symbol: its operators in Crystals' order,
/// LATTICE, CENTRIC and the centring vectors in the order of L.
struct crystals_space_group {
    const char* symbol; ///< as typed after SYMBOL
    char axis;          ///< for a short monoclinic symbol, the unique axis a, b or c; else '-'
    char lattice;       ///< P, I, R, F, A, B or C
    bool centric;
    const char* centring;  ///< the vectors for L = 1, 2, ..., joined by ';' ("0,0,0;1/2,1/2,0")
    const char* operators; ///< the SYMMETRY operators, joined by ';' ("X,Y,Z;-X,1/2+Y,1/2-Z")
};

extern const crystals_space_group crystals_space_groups[];
extern const std::size_t crystals_space_group_count;

/// The operator list that GSAS builds from a phase's space group symbol, as EXPEDT prints it: for
/// a centric group, one operator of each +- pair.
struct gsas_space_group {
    const char* symbol; ///< as EXPEDT takes it
    char lattice;       ///< P, A, B, C, I, F or R
    bool centric;
    const char* centring;  ///< the vectors for ILATT = 1, 2, ..., joined by ';'; empty for P
    const char* operators; ///< in GSAS's order, joined by ';'
};

extern const gsas_space_group gsas_space_groups[];
extern const std::size_t gsas_space_group_count;

} // namespace fenu
