// SPDX-License-Identifier: MIT
// Reads a GSAS experiment file (.EXP): its 80-column records, and the atom list of one phase,
// each atom's label and the number by which GSAS's restraints name it.
#pragma once

#include "atom_list.hpp" // atom_list

#include <cstddef>     // std::size_t
#include <cstdint>     // std::uint32_t, std::uint64_t
#include <istream>     // std::istream
#include <string>      // std::string
#include <string_view> // std::string_view
#include <vector>      // std::vector

namespace fenu {

/// The columns of a record, and so the most of a line that is read.
constexpr std::size_t record_size = 80;

/// The largest experiment file that is read: GSAS writes a few megabytes at the most, and a file
/// or a stream past this is none.
constexpr std::uint64_t max_experiment_size = std::uint64_t{1} << 30;

/// The records of an experiment file as they stood, each up to its first 80 columns without the
/// blanks at its right, one after another in one text: a copy of the file takes little more
/// memory than the file.
struct experiment_records {
    std::string text;
    std::vector<std::uint32_t> ends; ///< one past each record's last character in `text`
};

inline std::size_t record_count(const experiment_records& records) {
    return records.ends.size();
}

/// Record `i` (from 0) of `records`.
inline std::string_view record_at(const experiment_records& records, std::size_t i) {
    const std::size_t begin = i == 0 ? 0 : records.ends[i - 1];
    return std::string_view(records.text).substr(begin, records.ends[i] - begin);
}

/// Columns `first` (from 1) to `first + width - 1` of `record`, as far as it reaches.
std::string_view record_columns(std::string_view record, std::size_t first, std::size_t width);

/// The value of an unsigned integer field of a record as Fortran's I format reads it, blanks
/// alone being 0, or -1 when it is no number of at most five digits.
int integer_field(std::string_view field);

/// An experiment file as a conversion takes it: the atom list of one phase, the phase's space
/// group symbol as its "CRSp  SG SYM" record gives it, and, for a form that writes a copy of the
/// file, its records.
struct gsas_experiment {
    atom_list atoms;
    std::string space_group;    ///< without the blanks at either end; empty where the file has none
    experiment_records records; ///< empty unless kept
};

/// Reads the experiment file `in`, named `file_name` as messages show it, and keeps the atoms of
/// `phase` (1 to 9), or with `phase` 0, of the only phase in use that has atoms; `format` is the
/// format word that named the file, for the advice of a message. When `records` is not null,
/// every record is kept there.
///
/// The file is read as lines, each ended by LF, CR LF or CR, or, when its first line is longer
/// than twice 80 columns, as 80-column records back to back, as GSAS wrote them on UNIX; only
/// the first 80 columns of a line are its record. The first record must be "     VERSION". The
/// phases in use are those that the " EXPR NPHAS" record flags 1 to 3; without that record,
/// every phase with atom records. The atoms of phase p are its "CRSp  ATnnnA" records (nnn the
/// atom's number, the label in columns 63-70) with the NATOM lowest numbers, NATOM from
/// "CRSp   NATOM"; without that record, all of them. A record without a label is an atom that
/// no restraint can name.
///
/// Fails, naming the file, when it is no experiment file or is larger than max_experiment_size;
/// when its last record is cut short, as a file that is still being written or was copied in
/// part is (no line end after the last line, or a last record of fewer than 80 columns); when
/// the phase named is not in use or macromolecular (whose atoms GSAS numbers otherwise), or
/// holds no atoms or fewer than its NATOM; when no phase is named and none or several hold
/// atoms; when the phase's NATOM or an atom's number is no number, or two of its atoms have one
/// label or one number; and with the place of the last record read when the stream buffer
/// throws `read_error`.
gsas_experiment read_gsas_experiment(std::istream& in, const std::string& file_name, int phase,
                                     std::string_view format = "gsas", bool keep_records = false);

} // namespace fenu
