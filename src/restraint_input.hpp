// SPDX-License-Identifier: MIT
// Reads the distance and angle restraints of a Crystals constraints file, one pair or triple of
// atoms at a time: the input shared by every output form.
#pragma once

#include "crystals_symmetry.hpp" // symmetry_reader
#include "error.hpp"             // restraint_fault
#include "line_input.hpp"        // line_reader
#include "restraint_number.hpp"  // restraint_number

#include <cstddef>     // std::size_t
#include <cstdint>     // std::int64_t
#include <istream>     // std::istream
#include <string>      // std::string
#include <string_view> // std::string_view
#include <vector>      // std::vector

namespace fenu {

/// Where an atom of a restraint lies, as Crystals writes it after the serial, C(1,S,L,TX,TY,TZ):
/// the symmetry operator S (its place in the operator list, negative for the atom inverted
/// first), the lattice translation L (the centring vector's place, from 1) and the whole cells.
struct atom_place {
    int symmetry = 1;
    int lattice = 1;
    int cell[3] = {};
};

/// True when `place` is the atom itself, moved by whole cells at most.
inline bool is_translation(const atom_place& place) {
    return place.symmetry == 1 && place.lattice == 1;
}

/// One atom as a restraint names it: an element word and a serial word, as in C(12), and the
/// line on which its serial stands.
struct atom_name {
    std::string_view element;
    std::string_view serial;
    std::int64_t line_number = 0;
    /// Only where the reader takes `operators`; else the atom itself.
    atom_place place;
};

/// What a directive restrains: the distance of a pair of atoms (DIST), or the angle at the
/// middle atom of three (ANGLE).
enum class restraint_kind : unsigned char { distance, angle };

/// One restraint: a pair of atoms of a DIST directive, or three of an ANGLE directive, with the
/// directive's distance (for an angle, the angle in degrees) and tolerance. The names point into
/// the reader: valid until the next call of `read_restraint`.
struct dist_restraint {
    restraint_kind kind = restraint_kind::distance;
    std::int64_t line_number = 0;    ///< the line on which the pair or triple ends
    std::int64_t directive_line = 0; ///< the line of the directive, where its numbers stand
    restraint_number distance;
    restraint_number tolerance;
    atom_name first, second;
    atom_name third; ///< an angle's last atom; `second` is the one at the angle
};

enum class input_kind { end_of_input, other_line, restraint };

/// How many faults' messages are kept and reported; the rest are counted.
constexpr std::size_t max_faults_shown = 20;

/// The directives of a Crystals LIST 16 that the reader knows: those of Crystals' own list.
constexpr std::size_t directive_count = 47;

/// Reading state of one conversion: the lines of the input, and the DIST directive being cut
/// into pairs.
struct restraint_reader {
    explicit restraint_reader(std::istream& in, bool operators = false, bool angles = false);

    line_reader lines;
    /// Atoms with symmetry operators and cells, C(1,S,L,TX,TY,TZ), are read with them rather
    /// than refused, and the symmetry that the input gives is read for them.
    bool operators = false;
    /// ANGLE directives are read, as DIST ones are, rather than passed over as other directives.
    bool angles = false;
    symmetry_reader symmetry;
    std::int64_t first_operator_line = 0; ///< the first line with an atom's operator, or 0
    /// The places of the current line's atoms that have them, by where their serial begins.
    struct placed {
        const char* serial;
        atom_place place;
    };
    std::vector<placed> placed_atoms;
    /// The atoms of the current line whose symmetry operators are refused, by where their
    /// serial begins, with the reason, given when the atom's pair is cut.
    struct refused_operator {
        const char* serial;
        std::string why;
    };
    std::vector<refused_operator> refused_operators;
    bool operators_noted = false; ///< either list holds an atom of the current line

    bool in_directive = false;
    bool refused = false; ///< the directive is a faulty one, whose rest is passed over
    bool replay = false;  ///< `replay_line`, which ended a directive, is still to be read
    std::string_view replay_line;
    /// The faults met, the first max_faults_shown of them with their messages.
    std::vector<std::string> faults;
    std::int64_t fault_count = 0;
    bool in_other_command = false;     ///< the lines are those of a Crystals command but LIST 16
    std::int64_t list_16_line = 0;     ///< the line of the LIST 16 command, or 0
    std::int64_t dist_directives = 0;  ///< DIST directives met, faulty ones too
    std::int64_t angle_directives = 0; ///< with `angles`, ANGLE directives met
    /// The other directives of LIST 16 met, by their place in Crystals' list.
    std::int64_t directives_met[directive_count] = {};
    restraint_number distance, tolerance;
    restraint_kind kind = restraint_kind::distance; ///< of the directive being read
    int words_per_restraint = 4;                    ///< its atoms' element and serial words
    std::int64_t directive_line = 0;
    std::string_view directive_numbers; ///< what follows the keyword, while `numbers_at_hand`
    bool numbers_at_hand = false; ///< the DIST line is the reader's current line, not yet moved
    /// The directive's numbers look written with decimal commas: told before the reader goes on
    /// from the DIST line, past which `directive_numbers` is gone.
    bool decimal_commas = false;
    /// A comma and a digit follow the tolerance at once, as the decimal comma of 0,01 in
    /// 1.52,0,01 does.
    bool comma_after_tolerance = false;
    /// The atoms of the directive's current line not yet cut, with a line end after them.
    const char* rest = nullptr;
    const char* rest_end = nullptr;
    bool any_word = false; ///< the directive has named an atom
    int words_cut = 0;     ///< words of the next pair or triple cut so far
    std::string_view words[6];
    std::int64_t word_lines[6] = {};
    atom_place word_places[6]; ///< the places of the serials, as cut
    /// The words of a pair or triple that runs on into a CONT line, copied from the line before.
    std::string carried[5];
};

/// Hands back the next restraint, or an other line, or the end of the input.
///
/// A DIST directive is a line whose first word, after spaces and tabs, is DISTANCES in any
/// letter case or a beginning of it of at least two letters (DI, DIS, DIST, ...) followed by no
/// letter, or DIST spelt on towards DISTANCES followed by anything; with every line directly
/// after it, also after empty and comment lines, whose first word is CONTINUE or a beginning of
/// it of at least three letters, followed by no letter. A comment line has a backslash or a
/// hash in its first column and then a space, a tab or nothing. The distance and the tolerance
/// follow the keyword, read as glibc's `sscanf(text, "%lf%*c%lf")` reads them, but that spaces
/// and tabs may stand before the separator; the rest of the directive is its atom list, cut
/// into words at white space, parentheses, commas and "=", with the word TO in any letter case
/// left out. Each four words (element, serial, element, serial) are one restraint, handed back
/// in order. A Crystals command (a backslash or a hash in the first column, then a letter)
/// other than LIST 16 makes the lines up to the next command its own, and other lines. Every
/// other line is an other line.
///
/// A fault of the input is noted with `note_fault` and handed back as an other line, after the
/// pairs before it; the rest of its directive, on its line and its CONT lines, is passed over,
/// and reading goes on after it. The faults, each naming the line where it is found:
/// - "Error reading distance and tolerance on line N." without two finite numbers, or with
///   ": the distance ... is not above zero" when one is written as 0 or below;
/// - "Error reading line N: it is longer than 65536 characters." for a DIST or CONT line;
/// - "Error reading line N: it starts a second LIST 16, ..." on a second LIST 16 command;
/// - "Error reading line N: it gives the symmetry after line M, ..." with `operators`, on a
///   LIST 2 or SPACEGROUP command after an atom with an operator;
/// - "Error reading atoms on line N: " and what is wrong, for a directive that names no atoms,
///   leaves words over after its last pair, begins its atoms with MEAN or DIFFERENCE (whatever
///   its numbers), names an element that begins with no letter or a serial that begins with no
///   digit, or names an atom whose parentheses hold a comma (a symmetry operator) but for the
///   identity C(1,1,1,0,0,0) or a beginning of it, empty fields taking their defaults, and with
///   `operators`, C(1,S,L,TX,TY,TZ) with S a whole number of up to three digits and a sign or
///   none, L one of up to two digits and the cells of up to two and a sign or none: an atom
///   written whole in its turn, as its pair is cut, and one whose parentheses do not close or
///   hold no serial before any pair of its line. With `operators`, the lines of LIST 1, LIST 2
///   and SPACEGROUP commands are read into `symmetry`, whose faults are told where the list is
///   used;
/// Fails as `next_line` fails.
input_kind read_restraint(restraint_reader& reader, dist_restraint& record);

/// Notes `fault`, one of the input's restraints, in `reader`, to be reported with the others.
void note_fault(restraint_reader& reader, const restraint_fault& fault);

/// True once a fault has been noted: the conversion writes nothing more.
inline bool has_faults(const restraint_reader& reader) {
    return reader.fault_count != 0;
}

/// What a conversion read and did not convert, for the note that follows it.
struct conversion_summary {
    /// The input holds a directive that the form converts, even a faulty one: DIST, and with
    /// `takes_angles` ANGLES.
    bool any_dist = false;
    bool takes_angles = false;
    /// "Note: 12 ANGLES and 3 PLANAR directives were not converted; the gsas form takes DIST
    /// only.", naming in Crystals' order each directive of LIST 16 met that the reader passed
    /// over, of those but REM, CONT and END ("... takes DIST and ANGLES only." where it reads
    /// ANGLES too); empty when there is none.
    std::string note;
};

/// The summary of what `reader` read, for the form named `form`.
conversion_summary summary_of(const restraint_reader& reader, std::string_view form);

/// Fails, when faults were noted, with `restraint_fault` whose message is theirs, one a line in
/// the order of the input, the first max_faults_shown of them, then "... and N more faults.",
/// and whose note is that of `summary_of` for `form`.
void report_faults(const restraint_reader& reader, std::string_view form);

} // namespace fenu
