// SPDX-License-Identifier: MIT
// Writes distance restraints into a copy of a GSAS experiment file, as the bond restraints of
// its restraint histogram, which EXPEDT lists and GENLES refines.
#pragma once

#include "gsas_experiment.hpp" // gsas_experiment
#include "restraint_input.hpp" // conversion_summary

#include <istream> // std::istream
#include <ostream> // std::ostream

namespace fenu {

/// Writes to `out` a copy of `experiment`'s records in which every bond and angle that the
/// restraints of `in` (from its current position to its end) name carries exactly those
/// restraints, each as often as `in` holds it, and every other record stands as it was.
///
/// A bond is the phase, its two atoms, and the operation that takes the second into the first's
/// frame (named from either atom); an angle is the phase and its three atoms, A-B-C being C-B-A.
/// Each restraint is a record of the file's restraint histogram ("BD") or angle histogram
/// ("AN"), made when the file has none: the atoms numbered by their labels in the phase, a
/// bond's operation as GSAS's own list for the phase's space group names it (the input's
/// operators read by its LIST 2 or SPACEGROUP, which must be the same group), and the numbers
/// in GSAS's columns as GSAS reads the values that `in` gives. A record of the file that is one
/// of these restraints stays; the file's other records of the bonds and angles named go; the
/// histogram's restraints are numbered from 1 and counted, and records past the file's count,
/// which GSAS does not read, stay past it. So a second conversion of `in` onto the copy changes
/// nothing. Records are 80 columns and CR LF, in the order of their keys with VERSION first, as
/// GSAS writes them on every system: the stream must take the bytes as they are.
///
/// Writes nothing when the input has a fault, and fails after reading it to its end as
/// `report_faults` does, with the reader's faults and those of this form: atoms that the phase
/// lacks, or a bond or an angle of one atom twice; a number that its columns cannot hold; an
/// operator that the records cannot name exactly (no list, a list of another group or one not
/// read, an operator past it, an inversion that GSAS's group lacks, a cell past three columns,
/// an angle's atoms in different places); and a histogram past the restraints it numbers. Fails
/// before reading `in` on an experiment file whose histograms GSAS cannot number or whose counts
/// are no numbers.
conversion_summary output_exp_constraints(std::istream& in, std::ostream& out,
                                          const gsas_experiment& experiment);

} // namespace fenu
