// SPDX-License-Identifier: MIT
// Writes distance restraints in TOPAS form: atoms by label, one "Restraint_N" line per run of
// DIST lines on the same pair of labels.
#pragma once

#include "restraint_input.hpp" // conversion_summary

#include <istream> // std::istream
#include <ostream> // std::ostream

namespace fenu {

/// Converts every restraint of `in`, from its current position to its end, into TOPAS restraint
/// lines on `out`. An atom's label is its element and serial joined, as typed: C(1) is C1.
/// Consecutive restraints on the same two labels with the same distance and tolerance, as
/// written, form a group, closed by another pair or other numbers, by any other line or by the
/// end of the input, and written as one line with the group's size, its distance and tolerance,
/// named rest0000, rest0001 and on. The first fault of the input ends the writing, with the
/// groups before it and the open one written; the input is read to its end all the same, and
/// the conversion then fails as `report_faults` does, with the reader's faults and "Error
/// reading atom labels on line N." where a label would hold a double quote or a control
/// character.
conversion_summary output_topas_constraints(std::istream& in, std::ostream& out);

} // namespace fenu
