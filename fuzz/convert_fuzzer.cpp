// Feeds arbitrary bytes through the reader and both converters, and checks what must hold for
// every input: each converter gives the bytes and the message of the plain rendering of the
// rules, and every output line is well formed.
#include "conversion.hpp"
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::regex gsas_line("Y|I " + fixed + " " + fixed + " -?[0-9]+ -?[0-9]+");
    static const std::regex topas_line(R"(Restraint_N\([1-9][0-9]*, "[^"\x00-\x1f\x7f]+", )"
                                       R"("[^"\x00-\x1f\x7f]+", rest[0-9]{4,}, )" +
                                       fixed + ", " + fixed + R"(\))");
    std::string input(reinterpret_cast<const char*>(data), size);
    check_converter("GSAS", fenu::output_gsas_constraints, fenu::test::plain::gsas, input,
                    gsas_line);
    check_converter("TOPAS", fenu::output_topas_constraints, fenu::test::plain::topas, input,
                    topas_line);
    return 0;
}
