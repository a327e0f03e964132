// SPDX-License-Identifier: MIT
// Writes distance restraints into a copy of a GSAS experiment file, as the bond restraints of
// its restraint histogram, which EXPEDT lists and GENLES refines.
#pragma once

#include "gsas_experiment.hpp" // gsas_experiment
#include "restraint_input.hpp" // conversion_summary

#include <istream> // std::istream
#include <ostream> // std::ostream

namespace fenu {

/// Writes to `out` a copy of `experiment`'s records in which every bond that the restraints of
/// `in` (from its current position to its end) name carries exactly those restraints, each as
/// often as `in` holds it, and every other record stands as it was.
///
/// A bond is the phase, its two atoms in either order, and the operation that takes the second
/// atom into the first's frame (its inverse when named from the second). Each restraint is a
/// record "HST hhBDnnnn" of the restraint histogram (type "RSN "), or of one made for it when
/// the file has none, naming the phase, the two atoms by the numbers that the phase's atom list
/// gives their labels, that operation as GSAS's list for the phase's space group names it (its
/// operator, sign, centring and cells: for two atoms with no operator, the first operator and
/// the second atom's cell less the first's), and the distance and tolerance in six columns,
/// written so that GSAS reads the value that `in` gives. An atom's Crystals operator is read by
/// the list that the input's LIST 2 or SPACEGROUP gives before it, which must make the same
/// group as GSAS's list. A record of the file that is one of these
/// restraints stays where it stands; the file's other records of the bonds named go, and the
/// restraints that are left are added after the histogram's others. The histogram's restraints
/// are then numbered from 1 in that order, and NBNDS counts them; records numbered past the
/// file's NBNDS, which GSAS does not read, are kept after them, still past NBNDS. So a second
/// conversion of `in` onto the copy changes nothing. Records are written 80 columns wide in the
/// order of their keys (columns 1-12), "     VERSION" first, each ended by CR LF, as GSAS
/// writes them on every system: the stream must take the bytes as they are.
///
/// Nothing is written when the input has a fault: the input is read to its end, and the
/// conversion fails as `report_faults` does, with the reader's faults and these: an atom that
/// the phase does not hold, or a pair of one atom; a distance or tolerance that six columns
/// cannot hold exactly, once for its directive; a cell that three columns cannot hold; an
/// operator without a list, past the list, or through an inversion that GSAS's group lacks;
/// the list's own faults, a space group of GSAS that fenu does not know, and two lists of other
/// groups, once at the first atom that needs them; and the restraint that would pass 65535, the
/// most that the histogram numbers. Fails before reading
/// `in` when the file counts more than 99 histograms, or 99 and none of restraints, or a count
/// that it holds is no number.
conversion_summary output_exp_constraints(std::istream& in, std::ostream& out,
                                          const gsas_experiment& experiment);

} // namespace fenu
