// The output forms that fenu writes: the format table, which names each form's converter, and
// the texts of the dialogue made from it.
#pragma once

#include "gsas_output.hpp"  // output_gsas_constraints
#include "topas_output.hpp" // output_topas_constraints

#include <istream>     // std::istream
#include <ostream>     // std::ostream
#include <string>      // std::string
#include <string_view> // std::string_view

namespace fenu {

/// Converts the whole of `in`, from its current position, into restraints on `out`.
using converter = void (*)(std::istream& in, std::ostream& out);

struct format_row {
    std::string_view word; ///< in upper case; the answer is upper-cased before the look-up
    converter convert;
};

/// A new output form is one row here.
inline constexpr format_row format_table[] = {
    {"GSAS", output_gsas_constraints},
    {"TOPAS", output_topas_constraints},
};

/// The row whose word is `answer` upper-cased (a to z only, whatever the locale), or null.
const format_row* find_format(std::string answer);

/// "Which format do you want to convert to: gsas, topas: ", with the words of the table.
std::string format_prompt();

/// The words of the table for a message, in lower case: "gsas or topas".
std::string format_choices();

} // namespace fenu
