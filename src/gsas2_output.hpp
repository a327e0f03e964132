// SPDX-License-Identifier: MIT
// Writes distance restraints as a table for GSAS-II: the comma-separated bond restraints that
// its Restraints window's "Add MOGUL restraints" reads.
#pragma once

#include "atom_list.hpp"       // atom_list
#include "restraint_input.hpp" // conversion_summary

#include <istream> // std::istream
#include <ostream> // std::ostream

namespace fenu {

/// Writes a header line naming the columns that GSAS-II looks for (Type, Fragment,
/// Classification, Query value, Mean and Std. dev., at the places where it also looks for them
/// by position, and one more after them, since the last name of a line keeps its line end),
/// then one row for each restraint of `in`, from its current position to its end: "bond", the
/// line of its first pair, the two labels (element and serial joined, as typed) separated by a
/// space, its classification, a count of 1, the distance twice and the esd, each the shortest
/// text that reads back as the number read, and "Crystals".
///
/// GSAS-II takes a restraint only once: the restraints that name the same two labels in the same
/// order with the same distance and esd are one row, in the place of the first, whose esd is
/// such that the weight 1/esd^2 that GSAS-II gives it is theirs together, n times one's, to
/// double precision.
///
/// The first fault of the input ends the gathering: the rows of the restraints before it are
/// written, the input is read to its end all the same, and the conversion then fails as
/// `report_faults` does, with the reader's faults and "Error reading atom labels on line N."
/// where a label would hold a double quote or a control character.
conversion_summary output_gsas2_constraints(std::istream& in, std::ostream& out);

/// Converts as above, with each atom's label as `atoms`, the atoms of the phase that GSAS-II
/// imports, spells it: found by `find_atom`. Fails, naming the atoms, on an atom that the phase
/// does not hold, and on a label of the phase that the table cannot hold (one with a space, a
/// comma, a quote or a control character).
conversion_summary output_gsas2_by_atom_list(std::istream& in, std::ostream& out,
                                             const atom_list& atoms);

} // namespace fenu
