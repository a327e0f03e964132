// SPDX-License-Identifier: MIT
// Feeds arbitrary bytes through the reader and the converters, and checks what must hold for
// every input: the GSAS and TOPAS converters give the bytes and the message of the plain
// rendering of the rules, the GSAS-II table's rows are well formed, and so is every output line.
// The input's last byte says how the rest reaches the reader: whole, a byte a read, a few bytes a
// read or about a buffer a read, and whether two NUL bytes, a count and a byte stand for that byte
// repeated, so that the fuzzer can build lines past the reader's longest and inputs past its buffer
// from a few bytes.
#include "conversion.hpp"
#include "gsas2_output.hpp"
#include "gsas_experiment.hpp"
#include "gsas_output.hpp"
#include "plain_rendering.hpp"
#include "topas_output.hpp"

#include <algorithm>   // std::min
#include <cstddef>     // std::size_t
#include <cstdint>     // std::uint8_t
#include <cstdio>      // std::fprintf
#include <cstdlib>     // std::abort, std::strtod
#include <sstream>     // std::istringstream
#include <string>      // std::string
#include <string_view> // std::string_view
#include <vector>      // std::vector

namespace {

void check(bool ok, const char* what, const std::string& detail) {
    if (ok) return;
    std::fprintf(stderr, "invariant broken: %s: [%s]\n", what, detail.c_str());
    std::abort();
}

// A cursor over an output line, for checking its form by hand: std::regex costs a fuzz run more
// than the conversion it checks.
struct line_cursor {
    std::string_view rest;

    bool text(std::string_view expected) {
        if (rest.substr(0, expected.size()) != expected) return false;
        rest.remove_prefix(expected.size());
        return true;
    }
    // At least `least` digits.
    bool digits(std::size_t least = 1) {
        std::size_t n = 0;
        while (n < rest.size() && rest[n] >= '0' && rest[n] <= '9') ++n;
        rest.remove_prefix(n);
        return n >= least;
    }
    bool integer() {
        text("-"); // a sign or none
        return digits();
    }
    // A number as "%f" writes it: -?[0-9]+\.[0-9]{6}.
    bool fixed() {
        if (!integer() || !text(".")) return false;
        const std::size_t before = rest.size();
        return digits(6) && before - rest.size() == 6;
    }
    // A label between quotes: one character at least, no quote and no control character.
    bool label() {
        if (!text("\"")) return false;
        std::size_t n = 0;
        while (n < rest.size() && rest[n] != '"') {
            const auto c = static_cast<unsigned char>(rest[n]);
            if (c < 0x20 || c == 0x7f) return false;
            ++n;
        }
        rest.remove_prefix(n);
        return n > 0 && text("\"");
    }
};

// "Y", or "I distance tolerance first second".
bool is_gsas_line(std::string_view line) {
    line_cursor at{line};
    if (at.text("Y")) return at.rest.empty();
    return at.text("I ") && at.fixed() && at.text(" ") && at.fixed() && at.text(" ") &&
           at.integer() && at.text(" ") && at.integer() && at.rest.empty();
}

// Restraint_N(size, "first", "second", restNNNN, distance, tolerance)
bool is_topas_line(std::string_view line) {
    line_cursor at{line};
    if (!at.text("Restraint_N(") || at.text("0")) return false;
    return at.digits() && at.text(", ") && at.label() && at.text(", ") && at.label() &&
           at.text(", rest") && at.digits(4) && at.text(", ") && at.fixed() && at.text(", ") &&
           at.fixed() && at.text(")") && at.rest.empty();
}

// A row of the GSAS-II table: bond or angle, its line, two or three labels with nothing in them
// that breaks the table, its classification, a count of 1, the value twice and the esd, each a
// number that reads back as a positive one, and "Crystals".
bool is_gsas2_row(std::string_view row) {
    std::vector<std::string_view> fields;
    for (std::size_t from = 0;;) {
        const std::size_t comma = row.find(',', from);
        fields.push_back(row.substr(from, comma == std::string_view::npos ? comma : comma - from));
        if (comma == std::string_view::npos) break;
        from = comma + 1;
    }
    if (fields.size() != 9 || fields[8] != "Crystals" || fields[4] != "1") return false;
    const bool angle = fields[0] == "angle";
    if (!angle && fields[0] != "bond") return false;
    if (fields[3] != (angle ? "ANGLE restraint" : "DIST restraint")) return false;
    line_cursor number{fields[1]};
    if (!number.digits() || !number.rest.empty()) return false;
    std::size_t labels = 1;
    for (char c : fields[2]) {
        if (c == ' ')
            ++labels;
        else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '"')
            return false;
    }
    if (labels != (angle ? 3u : 2u) || fields[2].front() == ' ' || fields[2].back() == ' ' ||
        fields[2].find("  ") != std::string_view::npos)
        return false;
    if (fields[5] != fields[6]) return false;
    for (std::string_view value : {fields[5], fields[7]}) {
        const std::string text(value);
        char* end = nullptr;
        const double v = std::strtod(text.c_str(), &end);
        if (text.empty() || *end != '\0' || !(v > 0)) return false;
    }
    return true;
}

bool is_gsas2_line(std::string_view line) {
    return line == "Type,Line,Fragment,Classification,Hits,Query value,Mean,Std. dev.,Source" ||
           is_gsas2_row(line);
}

// The converter against the plain rendering, and every line of its output against `is_line`.
template <class Converter, class Plain>
void check_converter(const char* name, Converter converter, Plain plain, const std::string& input,
                     std::size_t piece, bool (*is_line)(std::string_view)) {
    fenu::test::conversion got = fenu::test::convert(converter, input, piece);
    fenu::test::conversion expected = plain(input);
    check(got.error == expected.error, name, got.error + "] expected [" + expected.error);
    check(got.output == expected.output, name, got.output + "] expected [" + expected.output);
    check(got.output.empty() || got.output.back() == '\n', "unterminated line", got.output);
    std::istringstream text(got.output);
    for (std::string text_line; std::getline(text, text_line);)
        check(is_line(text_line), "malformed line", text_line);
}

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
            // Enough for two lines past the longest that is read whole, and no more: a run
            // stays short however many repeats the data asks for.
            constexpr std::size_t most = 3 * 65536;
            const std::size_t count = std::size_t{data[i + 2]} * 600;
            if (input.text.size() < most)
                input.text.append(std::min(count, most - input.text.size()),
                                  static_cast<char>(data[i + 3]));
            i += 3;
            continue;
        }
        input.text += static_cast<char>(data[i]);
    }
    // A long input read a few bytes at a time costs a run a read for every few bytes, in each
    // conversion: past 16 KiB, its pieces are of 64 bytes at least, and the small pieces are
    // left to the short inputs, which reach every place in a line as well.
    if (input.piece != 0 && input.piece < 64 && input.text.size() > 16 * 1024) input.piece += 64;
    return input;
}

// A phase's atoms in labels written as users write them, in any case and with parentheses.
const fenu::test::plain::atom_list listed_atoms = {
    {"C1", 4}, {"C(2)", 9}, {"o1", 2}, {"CO1", 1}, {"H5A", 7}, {"N(12a)", 12}, {"C3", 3}};

// The GSAS conversion by the atom list, as read from the experiment file that lists it.
void gsas_by_list(std::istream& in, std::ostream& out) {
    static const fenu::atom_list atoms = [] {
        std::istringstream file(fenu::test::plain::experiment_file(listed_atoms));
        return fenu::read_gsas_experiment(file, "phase.EXP", 1).atoms;
    }();
    fenu::output_gsas_by_atom_list(in, out, atoms);
}

fenu::test::conversion plain_gsas_by_list(const std::string& input) {
    return fenu::test::plain::gsas_by_list(input, listed_atoms, "phase.EXP");
}

// The GSAS-II table against the rules of its rows, with and without the phase's labels: each
// gives a header and rows, or a fault and the rows before it.
void check_gsas2(const fuzz_input& input) {
    static const fenu::atom_list atoms = [] {
        std::istringstream file(fenu::test::plain::experiment_file(listed_atoms));
        return fenu::read_gsas_experiment(file, "phase.EXP", 1).atoms;
    }();
    const auto by_list = [](std::istream& in, std::ostream& out) {
        return fenu::output_gsas2_by_atom_list(in, out, atoms);
    };
    // Read whole: how the reader takes a read that ends anywhere, the other forms check.
    for (const fenu::test::conversion& got :
         {fenu::test::convert(fenu::output_gsas2_constraints, input.text),
          fenu::test::convert(by_list, input.text)}) {
        // A failure before the table, as UTF-16 is, writes none of it.
        if (got.output.empty()) {
            check(!got.error.empty(), "GSAS-II table without a failure", got.output);
            continue;
        }
        check(got.output.compare(0, 5, "Type,") == 0, "GSAS-II header", got.output);
        check(got.output.back() == '\n', "unterminated line", got.output);
        std::istringstream text(got.output);
        for (std::string text_line; std::getline(text, text_line);)
            check(is_gsas2_line(text_line), "malformed GSAS-II row", text_line);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz_input input = decode(data, size);
    check_converter("GSAS", fenu::output_gsas_constraints, fenu::test::plain::gsas, input.text,
                    input.piece, is_gsas_line);
    check_converter("GSAS by atom list", gsas_by_list, plain_gsas_by_list, input.text, input.piece,
                    is_gsas_line);
    check_converter("TOPAS", fenu::output_topas_constraints, fenu::test::plain::topas, input.text,
                    input.piece, is_topas_line);
    check_gsas2(input);
    return 0;
}
