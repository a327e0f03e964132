// Writes distance restraints as a table for GSAS-II: the comma-separated bond restraints that
// its Restraints window's "Add MOGUL restraints" reads.
#pragma once

#include "restraint_input.hpp" // conversion_summary

#include <istream> // std::istream
#include <ostream> // std::ostream

namespace fenu {

/// Writes a header line naming the columns that GSAS-II looks for (Type, Fragment,
/// Classification, Query value, Mean and Std. dev., at the places where it also looks for them
/// by position, and one more after them, since the last name of a line keeps its line end),
/// then one line for each restraint of `in`, from its current position to its end: "bond", the
/// restraint's line, the two labels (element and serial joined, as typed) separated by a space,
/// its classification, a count of 1, the distance twice and the tolerance as printf's "%f"
/// writes them, and "Crystals". The first fault of the input ends the writing, with the lines
/// before it left in `out`; the input is read to its end all the same, and the conversion then
/// fails as `report_faults` does, with the reader's faults and "Error reading atom labels on
/// line N." where a label would hold a double quote or a control character.
conversion_summary output_gsas2_constraints(std::istream& in, std::ostream& out);

} // namespace fenu
