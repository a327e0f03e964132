// Feeds arbitrary bytes through the reader and both converters, and checks what must hold for
// every input: a failure is one of the known messages, naming a DIST line; every output line is
// well formed; and the output accounts for every DIST line read.
#include "conversion.hpp"
#include "gsas_output.hpp"
#include "topas_output.hpp"

#include <cstddef> // std::size_t
#include <cstdint> // std::uint8_t, std::int64_t
#include <cstdio>  // std::fprintf
#include <cstdlib> // std::abort
#include <limits>  // std::numeric_limits
#include <regex>   // std::regex
#include <sstream> // std::istringstream
#include <string>  // std::string
#include <vector>  // std::vector

namespace {

void check(bool ok, const char* what, const std::string& detail) {
    if (ok) return;
    std::fprintf(stderr, "invariant broken: %s: [%s]\n", what, detail.c_str());
    std::abort();
}

struct outcome {
    std::string output;
    std::int64_t failed_line = std::numeric_limits<std::int64_t>::max(); // none when it returned
    std::int64_t dist_lines = 0; // DIST lines before the one that failed
};

template <class Converter>
outcome run(Converter converter, const std::string& input, const std::regex& errors) {
    fenu::test::conversion conversion = fenu::test::convert(converter, input);
    outcome result;
    if (!conversion.error.empty()) {
        std::smatch m;
        check(std::regex_match(conversion.error, m, errors), "unknown message", conversion.error);
        result.failed_line = std::stoll(m[1]);
    }
    result.output = conversion.output;
    std::vector<std::string> lines = fenu::test::lines_as_read(input);
    if (result.failed_line != std::numeric_limits<std::int64_t>::max()) {
        check(result.failed_line >= 1 && result.failed_line <= std::int64_t(lines.size()) &&
                  lines[std::size_t(result.failed_line - 1)].compare(0, 4, "DIST") == 0,
              "failure not on a DIST line", std::to_string(result.failed_line));
        lines.resize(std::size_t(result.failed_line - 1));
    }
    for (const std::string& line : lines) result.dist_lines += line.compare(0, 4, "DIST") == 0;
    return result;
}

const std::string fixed = R"(-?[0-9]+\.[0-9]{6})";

void check_gsas(const std::string& input) {
    static const std::regex errors(
        R"(Error reading (?:distance and tolerance|atom numbers) on line ([0-9]+)\.)");
    static const std::regex i_line("I " + fixed + " " + fixed + " -?[0-9]+ -?[0-9]+");
    outcome r = run(fenu::output_gsas_constraints, input, errors);
    std::istringstream text(r.output);
    std::int64_t y_lines = 0;
    bool after_i = false;
    for (std::string line; std::getline(text, line);) {
        if (line == "Y") {
            ++y_lines;
            after_i = false;
            continue;
        }
        check(!after_i && std::regex_match(line, i_line), "malformed GSAS line", line);
        after_i = true;
    }
    check(!after_i, "I line without its Y line", r.output);
    check(r.output.empty() || r.output.back() == '\n', "unterminated GSAS line", r.output);
    check(y_lines == r.dist_lines, "Y lines and DIST lines differ", std::to_string(y_lines));
}

void check_topas(const std::string& input) {
    static const std::regex errors(
        R"(Error reading (?:distance and tolerance|atom labels) on line ([0-9]+)\.)");
    static const std::regex restraint(
        R"(Restraint_N\(([1-9][0-9]*), "[^"]+", "[^"]+", rest([0-9]{4,}), )" + fixed + ", " +
        fixed + R"(\))");
    outcome r = run(fenu::output_topas_constraints, input, errors);
    std::istringstream text(r.output);
    std::int64_t grouped = 0, index = 0;
    for (std::string line; std::getline(text, line); ++index) {
        std::smatch m;
        check(std::regex_match(line, m, restraint), "malformed TOPAS line", line);
        grouped += std::stoll(m[1]);
        check(std::stoll(m[2]) == index, "restraint names out of order", line);
    }
    check(r.output.empty() || r.output.back() == '\n', "unterminated TOPAS line", r.output);
    // On a failure the open group is dropped, so fewer may be written, never more.
    bool failed = r.failed_line != std::numeric_limits<std::int64_t>::max();
    check(failed ? grouped <= r.dist_lines : grouped == r.dist_lines,
          "group sizes and DIST lines differ", std::to_string(grouped));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    check_gsas(input);
    check_topas(input);
    return 0;
}
