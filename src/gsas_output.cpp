#include "gsas_output.hpp"

#include "error.hpp"
#include "restraint_input.hpp"
#include "restraint_output.hpp"
#include "scan_rules.hpp"

#include <charconv>     // std::from_chars
#include <string_view>  // std::string_view
#include <system_error> // std::errc

namespace fenu {

namespace {

enum class number_kind { none, number, too_large };

// Reads the start of `token` as sscanf's "%d" does: optional white space, an optional sign, at
// least one digit; the rest of the token is ignored. A number that does not fit an int is
// reported rather than wrapped.
number_kind read_atom_number(std::string_view token, int& number) {
    const char* p = token.data();
    const char* end = p + token.size();
    while (p != end && is_c_space(*p)) ++p;
    const char* first = p;
    if (p != end && (*p == '+' || *p == '-')) first = skip_plus_sign(p++);
    if (p == end || !is_digit(*p)) return number_kind::none;
    auto [ptr, ec] = std::from_chars(first, end, number);
    return ec == std::errc() ? number_kind::number : number_kind::too_large;
}

} // namespace

void output_gsas_constraints(std::istream& in, std::ostream& out) {
    restraint_reader reader(in);
    dist_restraint record;
    output_buffer output(out);
    // No pair before the first DIST line, so that it writes its "I" line whatever its atoms.
    bool have_previous = false;
    int previous_first = 0, previous_second = 0;

    for (;;) {
        line_kind kind = read_restraint_line(reader, record);
        if (kind == line_kind::end_of_input) return;
        if (kind == line_kind::other_line) continue;

        int atoms[2] = {};
        int found = 0;
        for (std::string_view token : split_atom_field(record.atom_field)) {
            number_kind k = read_atom_number(token, atoms[found]);
            if (k == number_kind::too_large) fail_on_line("atom numbers", record.line_number);
            if (k == number_kind::number && ++found == 2) break;
        }
        if (found < 2) fail_on_line("atom numbers", record.line_number);

        if (have_previous && atoms[0] == previous_first && atoms[1] == previous_second) {
            put_text(output, "Y\n");
            continue;
        }
        // The numbers at their longest and the 8 characters of fixed text, with some to spare.
        char* p = start_line(output, 2 * max_fixed_size + 2 * max_integer_size + 16);
        p = write_cached_number(output, write_text(p, "I "), record.distance);
        p = write_cached_number(output, write_text(p, " "), record.tolerance);
        p = write_integer(write_text(p, " "), atoms[0]);
        p = write_integer(write_text(p, " "), atoms[1]);
        end_line(output, write_text(p, "\nY\n"));
        have_previous = true;
        previous_first = atoms[0];
        previous_second = atoms[1];
    }
}

} // namespace fenu
