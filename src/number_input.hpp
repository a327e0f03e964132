// SPDX-License-Identifier: MIT
// Reads the distance and the tolerance of a DIST line as the GNU C library's scanf reads them,
// on every system and build.
#pragma once

#include "restraint_number.hpp" // restraint_number

#include <string_view> // std::string_view

namespace fenu {

/// Reads the distance and the tolerance at the start of `text` as glibc's
/// `sscanf(text, "%lf%*c%lf")` reads them, but that spaces and tabs may stand before the one
/// character between them, when it is no letter (`1.39 , .01`), and returns where the tolerance
/// ends: what scanf
/// takes of each number, a dangling exponent (`1e`, `1e+`) or a bare `0x.` included, is passed
/// over, and the value is what strtod makes of it, correctly rounded. `text` ends at its end or
/// at a NUL, as a C string would, and the character after it is a line end or a NUL, as the line
/// reader and a C string leave it. Null unless both numbers are read and finite. The C library's
/// own scanf is never called, so that a Windows or 32-bit build reads every form alike.
const char* read_distance_and_tolerance(std::string_view text, restraint_number& distance,
                                        restraint_number& tolerance);

/// Where the number that begins `text` ends, as `sscanf(text, "%lf%n")` reads it, when it is one
/// that `read_distance_and_tolerance` would read as the distance, finite; else null.
const char* end_of_number(std::string_view text);

} // namespace fenu
