// Writes distance restraints in GSAS form: atoms by number, an "I" line per new pair, a "Y" line
// per restraint.
#pragma once

#include <istream> // std::istream
#include <ostream> // std::ostream

namespace fenu {

/// Converts every DIST line of `in`, from its current position to its end, into GSAS restraint
/// lines on `out`: "I distance tolerance first second" and "Y" when the pair of atom numbers
/// differs from that of the last "I" line (the first DIST line always starts one), else "Y"
/// alone. Fails, with the lines written so far left in `out`, on the reader's errors and with
/// "Error reading atom numbers on line N." when the atom field holds fewer than two numbers that
/// fit an int.
void output_gsas_constraints(std::istream& in, std::ostream& out);

} // namespace fenu
