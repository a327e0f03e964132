// Writes distance restraints in TOPAS form: atoms by label, one "Restraint_N" line per run of
// DIST lines on the same pair of labels.
#pragma once

#include <istream> // std::istream
#include <ostream> // std::ostream

namespace fenu {

/// Converts every DIST line of `in`, from its current position to its end, into TOPAS restraint
/// lines on `out`. The atom field is cut into words at white space, parentheses, commas and "=",
/// and the word "to" in any letter case is dropped; words 1 and 2 joined make the first label,
/// words 3 and 4 the second. Consecutive DIST lines on the same two labels form a group, closed
/// by another pair, by any other line or by the end of the input, and written as one line with
/// the group's size and its last distance and tolerance, named rest0000, rest0001 and on. Fails,
/// with the groups written so far left in `out` and the open one dropped, on the reader's errors
/// and with "Error reading atom labels on line N." when the atom field has fewer than four words,
/// or a label would hold a double quote or a control character.
void output_topas_constraints(std::istream& in, std::ostream& out);

} // namespace fenu
