// Feeds arbitrary bytes through the reader and both converters, and checks what must hold for
// every input: each converter gives the bytes and the message of the plain rendering of the
// rules, and every output line is well formed.
#include "conversion.hpp"
#include "gsas_experiment.hpp"
#include "gsas_output.hpp"
#include "plain_rendering.hpp"
#include "topas_output.hpp"

#include <cstddef> // std::size_t
#include <cstdint> // std::uint8_t
#include <cstdio>  // std::fprintf
#include <cstdlib> // std::abort
#include <regex>   // std::regex
#include <sstream> // std::istringstream
#include <string>  // std::string

namespace {

void check(bool ok, const char* what, const std::string& detail) {
    if (ok) return;
    std::fprintf(stderr, "invariant broken: %s: [%s]\n", what, detail.c_str());
    std::abort();
}

// The converter against the plain rendering, and every line of its output against `line`.
template <class Converter, class Plain>
void check_converter(const char* name, Converter converter, Plain plain, const std::string& input,
                     const std::regex& line) {
    fenu::test::conversion got = fenu::test::convert(converter, input);
    fenu::test::conversion expected = plain(input);
    check(got.error == expected.error, name, got.error + "] expected [" + expected.error);
    check(got.output == expected.output, name, got.output + "] expected [" + expected.output);
    check(got.output.empty() || got.output.back() == '\n', "unterminated line", got.output);
    std::istringstream text(got.output);
    for (std::string text_line; std::getline(text, text_line);)
        check(std::regex_match(text_line, line), "malformed line", text_line);
}

const std::string fixed = R"(-?[0-9]+\.[0-9]{6})";

// A phase's atoms in labels written as users write them, in any case and with parentheses.
const fenu::test::plain::atom_list listed_atoms = {
    {"C1", 4}, {"C(2)", 9}, {"o1", 2}, {"CO1", 1}, {"H5A", 7}, {"N(12a)", 12}, {"C3", 3}};

// The GSAS conversion by the atom list, as read from the experiment file that lists it.
void gsas_by_list(std::istream& in, std::ostream& out) {
    static const fenu::gsas_atom_list atoms = [] {
        std::istringstream file(fenu::test::plain::experiment_file(listed_atoms));
        return fenu::read_gsas_atom_list(file, "phase.EXP", 1);
    }();
    fenu::output_gsas_by_atom_list(in, out, atoms);
}

fenu::test::conversion plain_gsas_by_list(const std::string& input) {
    return fenu::test::plain::gsas_by_list(input, listed_atoms, "phase.EXP");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::regex gsas_line("Y|I " + fixed + " " + fixed + " -?[0-9]+ -?[0-9]+");
    static const std::regex topas_line(R"(Restraint_N\([1-9][0-9]*, "[^"\x00-\x1f\x7f]+", )"
                                       R"("[^"\x00-\x1f\x7f]+", rest[0-9]{4,}, )" +
                                       fixed + ", " + fixed + R"(\))");
    std::string input(reinterpret_cast<const char*>(data), size);
    check_converter("GSAS", fenu::output_gsas_constraints, fenu::test::plain::gsas, input,
                    gsas_line);
    check_converter("GSAS by atom list", gsas_by_list, plain_gsas_by_list, input, gsas_line);
    check_converter("TOPAS", fenu::output_topas_constraints, fenu::test::plain::topas, input,
                    topas_line);
    return 0;
}
