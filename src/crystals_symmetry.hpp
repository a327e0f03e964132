// SPDX-License-Identifier: MIT
// Reads the symmetry that a Crystals input gives before its restraints: the operator list of
// its LIST 2, or the one that its SPACEGROUP command makes, with LIST 1's cell angles for a
// short monoclinic symbol's unique axis.
#pragma once

#include "symmetry.hpp" // operation, symmetry_list

#include <cstdint>     // std::int64_t
#include <string>      // std::string
#include <string_view> // std::string_view
#include <vector>      // std::vector

namespace fenu {

/// The operator list in force, as Crystals numbers an atom's S and L by it.
struct crystals_symmetry {
    bool given = false;    ///< the input has given a LIST 2 or a SPACEGROUP
    std::int64_t line = 0; ///< the line of its command
    std::string source;    ///< as a message names it: "LIST 2 on line 3"
    std::string fault;     ///< why the list cannot be used, a whole message; empty when it can
    symmetry_list list;    ///< the list, when it can be used
};

/// Reading state of the commands that give the symmetry, line by line.
struct symmetry_reader {
    enum class command { none, list_1, list_2, space_group };
    command in = command::none;
    std::int64_t command_line = 0;
    bool ended = false; ///< the command's END has been read
    /// The cell's angles from the last LIST 1, in degrees.
    double angles[3] = {90, 90, 90};

    // The LIST 2 being read.
    bool cell_read = false;
    int symmetries = -1; ///< NSYMMETRIES, or -1 when not given
    char lattice = 'P';
    bool centric = true;
    std::vector<operation> operators;
    std::vector<std::int64_t> operator_lines;
    std::string space_group; ///< of its SPACEGROUP directive, for messages
    // The SPACEGROUP being read.
    std::string symbol;
    char axis = '\0';  ///< from AXIS UNIQUE=, or none
    std::string fault; ///< the first fault of the command being read

    crystals_symmetry symmetry; ///< the last list whole
};

/// Starts the command `line` when it is LIST 1, LIST 2 or SPACEGROUP, ending the one before;
/// false, having ended the one before, for any other.
bool start_symmetry_command(symmetry_reader& reader, std::string_view line,
                            std::int64_t line_number);

/// Reads `line`, a line of the command started; a fault is kept, to be reported when the list
/// is used.
void read_symmetry_line(symmetry_reader& reader, std::string_view line, std::int64_t line_number);

/// Ends the command being read: a LIST 2 or SPACEGROUP then becomes the list in force, or the
/// reason why none can be. Faults of a LIST 2 named with their line: a CELL, SYMMETRY or other
/// directive that cannot be read, no CELL directive, a count of SYMMETRY lines other than
/// NSYMMETRIES, no identity among them, an operation that is no rotation of a lattice, two
/// lines that are one operation of the group, and operations whose product is none of the
/// group's; of a SPACEGROUP, a symbol that is none that fenu knows.
void end_symmetry_command(symmetry_reader& reader);

} // namespace fenu
