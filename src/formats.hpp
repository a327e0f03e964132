// The output forms that fenu writes: the format table, which names each form's converter, and
// the texts of the dialogue made from it.
#pragma once

#include "gsas_output.hpp"  // output_gsas_constraints, output_gsas_by_atom_list
#include "topas_output.hpp" // output_topas_constraints

#include <istream>     // std::istream
#include <ostream>     // std::ostream
#include <string>      // std::string
#include <string_view> // std::string_view
#include <vector>      // std::vector

namespace fenu {

/// Converts the whole of `in`, from its current position, into restraints on `out`.
using converter = void (*)(std::istream& in, std::ostream& out);

/// Converts as `converter` does, numbering the atoms as a GSAS experiment file's phase does.
using atom_list_converter = void (*)(std::istream& in, std::ostream& out,
                                     const gsas_atom_list& atoms);

struct format_row {
    std::string_view word; ///< in upper case; the answer is upper-cased before the look-up
    converter convert;
    atom_list_converter convert_by_atom_list; ///< null for a form that takes no atom list
};

/// A new output form is one row here.
inline constexpr format_row format_table[] = {
    {"GSAS", output_gsas_constraints, output_gsas_by_atom_list},
    {"TOPAS", output_topas_constraints, nullptr},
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
/// takes an atom list, an experiment file and a phase from 1 to 9. Fails with "Error: unknown
/// format ..." on a word that names no form, and with "Error reading format: ..." on a word
/// after a form that takes no atom list, a phase that is no digit from 1 to 9, or a fourth word.
format_answer read_format_answer(const std::vector<std::string>& words);

/// "Which format do you want to convert to: gsas, topas: ", with the words of the table.
std::string format_prompt();

/// The words of the table for a message, in lower case: "gsas or topas".
std::string format_choices();

} // namespace fenu
