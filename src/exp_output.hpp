// Writes distance restraints into a copy of a GSAS experiment file, as the bond restraints of
// its restraint histogram, which EXPEDT lists and GENLES refines.
#pragma once

#include "gsas_experiment.hpp" // gsas_experiment

#include <istream> // std::istream
#include <ostream> // std::ostream

namespace fenu {

/// Writes to `out` the records of `experiment`, each as it stood and 80 columns wide, in the
/// order of their keys (columns 1-12) with "     VERSION" first, as GSAS writes them, with the
/// restraints of `in`, from its current position to its end, added as bond restraints: one
/// record "HST hhBDnnnn" each, in the restraint histogram (type "RSN "), or in one made for them
/// when the file has none. Each names the phase, the two atoms by the numbers that the phase's
/// atom list gives their labels, the first symmetry operator, the second atom's cell less the
/// first's, and the distance and tolerance as written in six columns. A restraint that the file
/// holds already, as often as it holds it, is not written again. The line ends are the caller's
/// to make CR LF.
///
/// The first fault of the input ends the adding: the copy is written with the restraints
/// before it, the input read to its end all the same, and the conversion then fails as
/// `report_faults` does, with the reader's faults, the atoms' as `number_pair_by_label` fails,
/// "Error reading distance and tolerance on line N: ..." where a number does not fit six
/// columns exactly, and "Error reading atoms on line N: ..." where the cells' difference does
/// not fit three columns or the histogram would pass 65535 restraints. Fails before anything is
/// written when the file holds 99 histograms and none of restraints, or its counts are no
/// numbers.
void output_exp_constraints(std::istream& in, std::ostream& out, const gsas_experiment& experiment);

} // namespace fenu
