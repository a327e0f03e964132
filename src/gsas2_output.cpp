#include "gsas2_output.hpp"

#include "error.hpp"
#include "restraint_input.hpp"
#include "restraint_output.hpp"

#include <algorithm>   // std::any_of
#include <string_view> // std::string_view

namespace fenu {

namespace {

// The characters that a label may not hold in a table that GSAS-II splits at commas: a quote
// and the control characters (white space and commas end an atom's words before this).
bool breaks_table(std::string_view word) {
    return std::any_of(word.begin(), word.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '"';
    });
}

void check_label(const atom_name& atom) {
    if (breaks_table(atom.element) || breaks_table(atom.serial))
        fail_on_line("atom labels", atom.line_number);
}

char* write_label(char* p, const atom_name& atom) {
    return write_text(write_text(p, atom.element), atom.serial);
}

} // namespace

conversion_summary output_gsas2_constraints(std::istream& in, std::ostream& out) {
    restraint_reader reader(in);
    dist_restraint record;
    output_buffer output(out);
    put_text(output, "Type,Line,Fragment,Classification,Hits,Query value,Mean,Std. dev.,Source\n");
    for (;;) {
        const input_kind kind = read_restraint(reader, record);
        if (kind == input_kind::end_of_input) return finish(output, reader, "gsas2");
        if (kind == input_kind::other_line) continue;
        try {
            check_label(record.first);
            check_label(record.second);
        } catch (const restraint_fault& fault) {
            note_fault(reader, fault);
            continue;
        }
        // After a fault the restraints are checked, and no more written.
        if (has_faults(reader)) continue;
        const std::size_t labels = record.first.element.size() + record.first.serial.size() +
                                   record.second.element.size() + record.second.serial.size();
        char* p = start_line(output, labels + 3 * max_fixed_size + max_integer_size + 64);
        p = write_integer(write_text(p, "bond,"), record.line_number);
        p = write_label(write_text(p, ","), record.first);
        p = write_label(write_text(p, " "), record.second);
        p = write_number(write_text(p, ",DIST restraint,1,"), record.distance);
        p = write_number(write_text(p, ","), record.distance);
        p = write_number(write_text(p, ","), record.tolerance);
        end_line(output, write_text(p, ",Crystals\n"));
    }
}

} // namespace fenu
