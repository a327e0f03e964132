// SPDX-License-Identifier: MIT
// Symmetry operations of a crystal, x' = R x + t on fractional coordinates, and the lists of
// them by which Crystals and GSAS name the operations that relate atoms.
#pragma once

#include <array>       // std::array
#include <string>      // std::string
#include <string_view> // std::string_view
#include <vector>      // std::vector

namespace fenu {

/// An operation x' = R x + t: R a matrix of whole numbers, t in twelfths of the cell's edges,
/// which hold every translation that a space group has.
struct operation {
    int rotation[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    int translation[3] = {};
};

bool operator==(const operation& a, const operation& b);
bool operator!=(const operation& a, const operation& b);
/// An order of operations, for sets and maps of them.
bool operator<(const operation& a, const operation& b);

/// `a` after `b`: x -> a(b(x)).
operation product(const operation& a, const operation& b);

/// The operation that undoes `a`, whose rotation has the determinant 1 or -1.
operation inverse(const operation& a);

/// -(R x + t): `a` followed by the inversion through the origin.
operation negated(const operation& a);

/// `a` followed by the translation `by`, in twelfths.
operation shifted(const operation& a, const std::array<int, 3>& by);

/// `a` with each translation brought into one cell, from 0 to 11 twelfths.
operation reduced(const operation& a);

/// True when `a` and `b` differ only by whole cells, which `cells` is then set to (b - a).
bool same_but_cells(const operation& a, const operation& b, std::array<int, 3>& cells);

/// Reads `text`, an operation as Crystals' SYMMETRY directive or a table writes it: three terms
/// separated by commas, each of +-X, +-Y, +-Z and a shift in any order, the shift a fraction
/// (1/2) or a decimal (.5, 0.333333), in any letter case and with any spaces, the whole maybe
/// ended by a semicolon. False, with `why` set, when it is none, or its shift is no whole number
/// of twelfths.
bool read_operation(std::string_view text, operation& result, std::string& why);

/// `op` as the tables write it: "X,1/2+Y,1/2-Z", "-X+Y,-X,1/3+Z".
std::string text_of(const operation& op);

/// The operators of a space group as a program numbers them, with the centre and the centring
/// vectors that the group adds to them.
struct symmetry_list {
    std::string name; ///< as a message names it: "P n m a"
    std::vector<operation> operators;
    bool centric = false;
    /// The centring vectors in the program's order, in twelfths, the zero vector first: for
    /// Crystals the vectors of L = 1, 2, ...; for GSAS those of ILATT = 0, 1, ...
    std::vector<std::array<int, 3>> centring = {std::array<int, 3>{}};
};

/// Every operation of the group that `list` stands for, each brought into one cell, in order.
std::vector<operation> group_of(const symmetry_list& list);

/// The operation of the atom TYPE(SERIAL,S,L,TX,TY,TZ) in Crystals, its S the place of its
/// operator in `list` (negative: the atom inverted first) and L that of its centring vector:
/// x' = R(sign(S) x) + t + c + (TX,TY,TZ). Only for S and L within the list.
operation crystals_operation(const symmetry_list& list, int symmetry, int lattice,
                             const std::array<int, 3>& cells);

/// The fields of a GSAS bond restraint record that name `op` for the second atom, with `list`
/// GSAS's: ISYM (negative for the operator followed by the inversion, only in a centric group),
/// ILATT and the whole cells. False when no operation of the list is `op`.
struct gsas_fields {
    int symmetry = 1; ///< ISYM
    int lattice = 0;  ///< ILATT
    std::array<int, 3> cells = {};
};
bool gsas_fields_of(const symmetry_list& list, const operation& op, gsas_fields& fields);

/// The operation that a GSAS record's fields name with `list` GSAS's: s(R x + t) + c + cells;
/// false when they name none of the list.
bool gsas_operation(const symmetry_list& list, const gsas_fields& fields, operation& op);

/// The LIST 2 that Crystals' \SPACEGROUP makes for `symbol` (as typed after SYMBOL, in any letter
/// case and spacing), a short monoclinic symbol on the unique axis `axis` ('a', 'b' or 'c');
/// false when the symbol is none that fenu knows.
bool crystals_space_group_list(std::string_view symbol, char axis, symmetry_list& list);

/// The list that GSAS builds from a phase's `symbol` (its SG SYM record, in any letter case and
/// spacing, text after the symbol passed over as GSAS passes it over); false when the symbol is
/// none that fenu knows.
bool gsas_space_group_list(std::string_view symbol, symmetry_list& list);

} // namespace fenu
