// SPDX-License-Identifier: MIT
// The output forms that fenu writes: the format table, which names each form's converter, and
// the texts of the dialogue made from it.
#pragma once

#include "exp_output.hpp"   // output_exp_constraints
#include "gsas2_output.hpp" // output_gsas2_constraints
#include "gsas_output.hpp"  // output_gsas_constraints, output_gsas_by_atom_list
#include "topas_output.hpp" // output_topas_constraints

#include <istream>     // std::istream
#include <ostream>     // std::ostream
#include <string>      // std::string
#include <string_view> // std::string_view
#include <vector>      // std::vector

namespace fenu {

/// Converts the whole of `in`, from its current position, into restraints on `out`, and tells
/// what it passed over.
using converter = conversion_summary (*)(std::istream& in, std::ostream& out);

/// Converts as `converter` does, numbering the atoms as a GSAS experiment file's phase does, and
/// for a form that copies the file, with its records.
using experiment_converter = conversion_summary (*)(std::istream& in, std::ostream& out,
                                                    const gsas_experiment& experiment);

struct format_row {
    std::string_view word; ///< in upper case; the answer is upper-cased before the look-up
    converter convert;     ///< null for a form that needs an experiment file
    experiment_converter convert_with_experiment; ///< null for a form that takes none
    /// The form is a copy of the experiment file: its records are kept for the converter, and
    /// its lines end with CR LF on every system, as GSAS writes them.
    bool copies_experiment = false;
    /// The form takes the atoms' labels from a CIF as well as from an experiment file.
    bool reads_cif = false;
};

/// A new output form is one row here.
inline constexpr format_row format_table[] = {
    {"GSAS", output_gsas_constraints,
     [](std::istream& in, std::ostream& out, const gsas_experiment& experiment) {
         return output_gsas_by_atom_list(in, out, experiment.atoms);
     }},
    {"TOPAS", output_topas_constraints, nullptr},
    {"EXP", nullptr, output_exp_constraints, true},
    {"GSAS2", output_gsas2_constraints,
     [](std::istream& in, std::ostream& out, const gsas_experiment& experiment) {
         return output_gsas2_by_atom_list(in, out, experiment.atoms);
     },
     false, true},
};

/// The row whose word is `answer` upper-cased (a to z only, whatever the locale), or null.
const format_row* find_format(std::string answer);

/// The format as its line answers it: the format word, and for a form that takes an atom list,
/// the GSAS experiment file that holds it and the phase.
struct format_answer {
    const format_row* row = nullptr;
    std::string word;            ///< the format word in lower case, for messages
    std::string experiment_file; ///< empty when none was named
    int phase = 0;               ///< 1 to 9, or 0 when none was named
};

/// Reads `words`, the format line's one to four words: the format word, then for a form that
/// takes an experiment file, the file and a phase from 1 to 9. Fails with "Error: unknown
/// format ..." on a word that names no form, and with "Error reading format: ..." on a word
/// after a form that takes no experiment file, no file after one that needs it, a phase that is
/// no digit from 1 to 9, or a fourth word.
format_answer read_format_answer(const std::vector<std::string>& words);

/// "Which format do you want to convert to: gsas, topas, exp, gsas2: ", with the words of the
/// table.
std::string format_prompt();

/// The words of the table for a message, in lower case: "gsas, topas, exp or gsas2".
std::string format_choices();

} // namespace fenu
