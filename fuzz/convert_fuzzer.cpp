// Feeds arbitrary bytes through the reader and the converters, and checks what must hold for
// every input: each converter gives the bytes and the message of the plain rendering of the
// rules, and every output line is well formed. The input's last byte says how the rest reaches
// the reader: whole, a byte a read, a few bytes a read or about a buffer a read, and whether two
// NUL bytes, a count and a byte stand for that byte repeated, so that the fuzzer can build lines
// past the reader's longest and inputs past its buffer from a few bytes.
#include "conversion.hpp"
#include "gsas_experiment.hpp"
#include "gsas_output.hpp"
#include "plain_rendering.hpp"
#include "topas_output.hpp"

#include <algorithm> // std::none_of
#include <cstddef>   // std::size_t
#include <cstdint>   // std::uint8_t
#include <cstdio>    // std::fprintf
#include <cstdlib>   // std::abort
#include <regex>     // std::regex
#include <sstream>   // std::istringstream
#include <string>    // std::string

namespace {

void check(bool ok, const char* what, const std::string& detail) {
    if (ok) return;
    std::fprintf(stderr, "invariant broken: %s: [%s]\n", what, detail.c_str());
    std::abort();
}

// `line` with the text between each pair of quotes checked by hand and cut to one letter (to
// nothing when empty, to a control character when it holds one), so that std::regex, whose
// matching recurses once a character, sees a short line however long the labels are.
std::string with_short_labels(const std::string& line) {
    std::string shortened;
    std::size_t at = 0;
    for (;;) {
        const std::size_t open = line.find('"', at);
        const std::size_t close = open == std::string::npos ? open : line.find('"', open + 1);
        if (close == std::string::npos) return shortened + line.substr(at);
        const std::string label = line.substr(open + 1, close - open - 1);
        const bool plain = std::none_of(label.begin(), label.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
        });
        shortened += line.substr(at, open + 1 - at) + (label.empty() ? "" : plain ? "x" : "\x01");
        shortened += '"';
        at = close + 1;
    }
}

// The converter against the plain rendering, and every line of its output against `line`.
template <class Converter, class Plain>
void check_converter(const char* name, Converter converter, Plain plain, const std::string& input,
                     std::size_t piece, const std::regex& line) {
    fenu::test::conversion got = fenu::test::convert(converter, input, piece);
    fenu::test::conversion expected = plain(input);
    check(got.error == expected.error, name, got.error + "] expected [" + expected.error);
    check(got.output == expected.output, name, got.output + "] expected [" + expected.output);
    check(got.output.empty() || got.output.back() == '\n', "unterminated line", got.output);
    std::istringstream text(got.output);
    for (std::string text_line; std::getline(text, text_line);)
        check(std::regex_match(with_short_labels(text_line), line), "malformed line", text_line);
}

const std::string fixed = R"(-?[0-9]+\.[0-9]{6})";

// The input that `data` codes, and the bytes a read to hand it over in (0: all at once).
struct fuzz_input {
    std::string text;
    std::size_t piece = 0;
};

fuzz_input decode(const std::uint8_t* data, std::size_t size) {
    fuzz_input input;
    if (size == 0) return input;
    const unsigned mode = data[--size];
    const std::size_t pieces[] = {0, 1, 1 + (mode >> 3) % 7, 65536 - 64 + (mode >> 3) * 4};
    input.piece = pieces[mode & 3];
    const bool repeats = (mode & 4) != 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (repeats && i + 3 < size && data[i] == 0 && data[i + 1] == 0) {
            input.text.append(std::size_t{data[i + 2]} * 600, static_cast<char>(data[i + 3]));
            i += 3;
            continue;
        }
        input.text += static_cast<char>(data[i]);
    }
    return input;
}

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
    const fuzz_input input = decode(data, size);
    check_converter("GSAS", fenu::output_gsas_constraints, fenu::test::plain::gsas, input.text,
                    input.piece, gsas_line);
    check_converter("GSAS by atom list", gsas_by_list, plain_gsas_by_list, input.text, input.piece,
                    gsas_line);
    check_converter("TOPAS", fenu::output_topas_constraints, fenu::test::plain::topas, input.text,
                    input.piece, topas_line);
    return 0;
}
