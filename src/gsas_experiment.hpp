// Reads a GSAS experiment file (.EXP): its 80-column records, and the atom list of one phase,
// each atom's label and the number by which GSAS's restraints name it.
#pragma once

#include <cstddef>       // std::size_t
#include <cstdint>       // std::int64_t
#include <istream>       // std::istream
#include <memory>        // std::unique_ptr
#include <streambuf>     // std::streambuf
#include <string>        // std::string
#include <string_view>   // std::string_view
#include <unordered_map> // std::unordered_map
#include <vector>        // std::vector

namespace fenu {

/// The columns of a record, and so the most of a line that is read.
constexpr std::size_t record_size = 80;

/// Reading state of one pass over the records of an experiment file. Its fields are the
/// reader's own; callers ask the functions below.
struct record_reader {
    record_reader(std::istream& in, std::string file_name);

    std::streambuf* input;
    std::string file_name;
    /// The bytes read, left uninitialised: a read fills what it takes.
    std::unique_ptr<char[]> buffer;
    std::size_t next = 0;   ///< the first byte of `buffer` not yet handed out
    std::size_t filled = 0; ///< one past the last byte read into `buffer`
    bool at_end = false;    ///< the input has nothing more to give
    bool started = false;   ///< the form of the file has been told
    /// The file is 80-character records back to back, with no line ends, as GSAS wrote it on
    /// UNIX: records are then named by their number rather than by line.
    bool fixed = false;
    std::int64_t count = 0;  ///< records handed back so far
    std::size_t lf_free = 0; ///< the bytes of `buffer` before this hold no line feed
    std::string long_line;   ///< the first columns of a line that ran past what was read
};

/// Hands back the next record in `record`: up to its first record_size columns, without the
/// blanks at its right; false at the end of the file. A file whose first line is longer than
/// twice record_size is read as records of record_size characters without line ends, the last
/// one possibly shorter; any other as lines, each ended by LF, CR LF or CR, or by the end of the
/// file. `record` is valid until the next call. Fails with "Error reading NAME after line N."
/// (or "record N") when the stream buffer throws `read_error`.
bool next_record(record_reader& reader, std::string_view& record);

/// "line N" or "record N": where the record numbered `number` stands, as a message names it.
std::string record_place(const record_reader& reader, std::int64_t number);

/// Columns `first` (from 1) to `first + width - 1` of `record`, as far as it reaches.
std::string_view record_columns(std::string_view record, std::size_t first, std::size_t width);

/// The value of an integer field of a record as Fortran's I format reads it, blanks alone being
/// 0, or -1 when it is no number of at most five digits.
int integer_field(std::string_view field);

/// The atoms of one phase, by label.
struct gsas_atom_list {
    std::string file_name; ///< the experiment file as the user named it, for messages
    int phase = 0;         ///< 1 to 9
    std::unordered_map<std::string, int> number_of; ///< by `label_key`: the atom's number
};

/// An experiment file as a conversion takes it: the atom list of one phase and, for a form that
/// writes a copy of the file, its records.
struct gsas_experiment {
    gsas_atom_list atoms;
    std::vector<std::string> records; ///< as `next_record` handed them back; empty unless kept
};

/// Appends to `key` the text by which the atom lists are looked up, of `label`: its letters in
/// upper case, its parentheses left out, so that C(1), c1 and C1 are one label.
void append_label_key(std::string_view label, std::string& key);

/// Reads the experiment file `in`, named `file_name`, with `next_record`, and keeps the atoms
/// of `phase` (1 to 9), or with `phase` 0, of the only phase in use that has atoms; `format` is
/// the format word that named the file, for the advice of a message. When `records` is not
/// null, every record is appended to it as `next_record` handed it back.
///
/// The first record must be "     VERSION". The phases in use are those that the " EXPR NPHAS"
/// record flags 1 to 3; without that record, every phase with atom records. The atoms of phase
/// p are its "CRSp  ATnnnA" records (nnn the atom's number, the label in columns 63-70) with
/// the NATOM lowest numbers, NATOM from "CRSp   NATOM"; without that record, all of them. A
/// record without a label is an atom that no restraint can name. Only the atoms of one phase are
/// held at a time.
///
/// Fails, naming the file, when it is no experiment file; when the phase named is not in use or
/// macromolecular (whose atoms GSAS numbers otherwise), or holds no atoms; when no phase is
/// named and none or several hold atoms; when the phase's NATOM or an atom's number is no
/// number, or two of its atoms have one label or one number; and as `next_record` fails.
gsas_atom_list read_gsas_atom_list(std::istream& in, const std::string& file_name, int phase,
                                   std::string_view format = "gsas",
                                   std::vector<std::string>* records = nullptr);

} // namespace fenu
