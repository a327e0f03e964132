// SPDX-License-Identifier: MIT
// Writes distance restraints in GSAS form: atoms by number, an "I" line per new pair, a "Y" line
// per restraint.
#pragma once

#include "atom_list.hpp" // atom_list

#include <istream> // std::istream
#include <ostream> // std::ostream

namespace fenu {

/// Converts every restraint of `in`, from its current position to its end, into GSAS restraint
/// lines on `out`: "I distance tolerance first second" and "Y" when the pair of atom numbers, or
/// the distance or tolerance as written, differs from that of the last "I" line (the first
/// restraint always starts one), else "Y" alone. An atom's number is its serial read as "%d"
/// reads it (12A is 12).
///
/// The first fault of the input ends the writing, with the lines before it left in `out`; the
/// input is read to its end all the same, and the conversion then fails as `report_faults`
/// does, with every fault: the reader's, and "Error reading atom numbers on line N." when a
/// serial does not fit an int, that message with the atoms named when a number is below 1 or
/// two atoms would share one: the two of a pair, or an atom and one named earlier of another
/// element or with other letters after the number (elements and letters compared in any letter
/// case). A faulty pair claims no number.
conversion_summary output_gsas_constraints(std::istream& in, std::ostream& out);

/// Converts as above, but numbers each atom as `atoms`, one phase of a GSAS experiment file,
/// does by its label: the element and serial joined, as `find_atom` finds it. Fails, naming the
/// atoms, on an atom that the phase does not hold and on a pair of one atom.
conversion_summary output_gsas_by_atom_list(std::istream& in, std::ostream& out,
                                            const atom_list& atoms);

} // namespace fenu
