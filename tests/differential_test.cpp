// The converters against a deliberately plain rendering of the same rules, written here with the C
// library (lines cut one character at a time, sscanf on the fields and tokens, snprintf for the
// output), on many generated restraint files: both must give the same bytes and the same message.
#include "conversion.hpp"
#include "gsas_output.hpp"
#include "topas_output.hpp"

#include <gtest/gtest.h>

#include <algorithm> // std::count
#include <cctype>    // std::tolower
#include <cerrno>    // errno
#include <cmath>     // std::isfinite
#include <cstdio>    // std::sscanf, std::snprintf
#include <cstdlib>   // std::strtoll, std::strtod
#include <random>    // std::mt19937
#include <string>
#include <vector>

namespace fenu {
namespace {

// ---- the plain rendering ----

bool plain_numbers(const std::string& line, double& distance, double& tolerance) {
    std::string field = line.size() > 4 ? line.substr(4, 12) : "";
    return std::sscanf(field.c_str(), "%lf%*c%lf", &distance, &tolerance) == 2 &&
           std::isfinite(distance) && std::isfinite(tolerance);
}

// `field` cut at each of `delimiters`, without empty pieces.
std::vector<std::string> plain_split(const std::string& field, const std::string& delimiters) {
    std::vector<std::string> pieces;
    std::string piece;
    for (char c : field) {
        if (delimiters.find(c) == std::string::npos) {
            piece += c;
        } else if (!piece.empty()) {
            pieces.push_back(piece);
            piece.clear();
        }
    }
    if (!piece.empty()) pieces.push_back(piece);
    return pieces;
}

// GSAS: the atom tokens.
std::vector<std::string> plain_tokens(const std::string& field) {
    return plain_split(field, " (),to");
}

// TOPAS: the words of the labels, without the keyword "to" in any case.
std::vector<std::string> plain_words(const std::string& field) {
    std::vector<std::string> words;
    for (const std::string& word : plain_split(field, " \t\r\n\v\f(),="))
        if (word.size() != 2 || std::tolower(word[0]) != 't' || std::tolower(word[1]) != 'o')
            words.push_back(word);
    return words;
}

std::string atom_field(const std::string& line) {
    return line.size() > 17 ? line.substr(17) : "";
}

std::string on_line(const char* what, std::size_t n) {
    return std::string("Error reading ") + what + " on line " + std::to_string(n) + ".";
}

std::string fixed(double value) {
    std::vector<char> text(400);
    std::snprintf(text.data(), text.size(), "%f", value);
    return text.data();
}

test::conversion plain_gsas(const std::string& input) {
    test::conversion result;
    bool have_previous = false;
    int previous[2] = {};
    std::vector<std::string> lines = test::lines_as_read(input);
    for (std::size_t n = 1; n <= lines.size(); ++n) {
        const std::string& line = lines[n - 1];
        if (line.compare(0, 4, "DIST") != 0) continue;
        double distance = 0, tolerance = 0;
        if (!plain_numbers(line, distance, tolerance)) {
            result.error = on_line("distance and tolerance", n);
            return result;
        }
        std::vector<int> atoms;
        for (const std::string& token : plain_tokens(atom_field(line))) {
            int number = 0;
            if (std::sscanf(token.c_str(), "%d", &number) != 1) continue;
            errno = 0;
            long long wide = std::strtoll(token.c_str(), nullptr, 10);
            if (errno == ERANGE || wide != number) {
                result.error = on_line("atom numbers", n);
                return result;
            }
            atoms.push_back(number);
            if (atoms.size() == 2) break;
        }
        if (atoms.size() < 2) {
            result.error = on_line("atom numbers", n);
            return result;
        }
        if (!have_previous || atoms[0] != previous[0] || atoms[1] != previous[1]) {
            char text[1000];
            std::snprintf(text, sizeof text, "I %f %f %d %d\n", distance, tolerance, atoms[0],
                          atoms[1]);
            result.output += text;
            have_previous = true;
            previous[0] = atoms[0];
            previous[1] = atoms[1];
        }
        result.output += "Y\n";
    }
    return result;
}

test::conversion plain_topas(const std::string& input) {
    test::conversion result;
    long long size = 0, index = 0;
    std::string first, second;
    double distance = 0, tolerance = 0;
    auto write = [&] {
        result.output +=
            "Restraint_N(" + std::to_string(size) + ", \"" + first + "\", \"" + second + "\", rest";
        char name[32];
        std::snprintf(name, sizeof name, "%04lld", index++);
        result.output +=
            std::string(name) + ", " + fixed(distance) + ", " + fixed(tolerance) + ")\n";
    };
    std::vector<std::string> lines = test::lines_as_read(input);
    for (std::size_t n = 1; n <= lines.size(); ++n) {
        const std::string& line = lines[n - 1];
        if (line.compare(0, 4, "DIST") != 0) {
            if (size > 0) write();
            size = 0;
            continue;
        }
        double d = 0, t = 0;
        if (!plain_numbers(line, d, t)) {
            result.error = on_line("distance and tolerance", n);
            return result;
        }
        std::vector<std::string> tokens = plain_words(atom_field(line));
        bool readable = tokens.size() >= 4;
        for (std::size_t i = 0; readable && i < 4; ++i)
            for (char c : tokens[i])
                if (c == '"' || static_cast<unsigned char>(c) < 32 || c == 127) readable = false;
        if (!readable) {
            result.error = on_line("atom labels", n);
            return result;
        }
        if (size > 0 && first == tokens[0] + tokens[1] && second == tokens[2] + tokens[3]) {
            ++size;
        } else {
            if (size > 0) write();
            size = 1;
            first = tokens[0] + tokens[1];
            second = tokens[2] + tokens[3];
        }
        distance = d;
        tolerance = t;
    }
    if (size > 0) write();
    return result;
}

// ---- generated restraint files ----

struct generator {
    std::mt19937 random;
    bool clean = false; // a file with only well-formed DIST lines

    int below(int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); }
    template <class T, std::size_t N> const T& pick(const T (&items)[N]) { return items[below(N)]; }

    std::string number(bool plain) {
        char text[64];
        double value = std::uniform_real_distribution<double>(plain ? 0.5 : -0.5, 4)(random);
        const char* plain_formats[] = {"%.2f", "%.3f", "%.4f", "%.1f"};
        const char* formats[] = {"%g", "%.1e", "%+.2f", "%.0f", "%.7f", "%.2f"};
        std::snprintf(text, sizeof text, plain ? pick(plain_formats) : pick(formats), value);
        const char* odd[] = {".5", "5.", "-0", "1e400", "inf", "0x1p3", "1e", "nan", "00012"};
        return !plain && below(4) == 0 ? std::string(pick(odd)) : std::string(text);
    }

    std::string atom(bool plain) {
        const char* elements[] = {"C", "O", "N", "H", "Co", "Cl", "Fe", "S", "Mo", "Pt"};
        const char* odd_elements[] = {"c", "TO", "\"", "C\t", "N\r", "", "\x01", "=C", "\x1a"};
        const char* numbers[] = {"1", "2", "12", "207", "0", "-3", "+4", "12A"};
        const char* odd_numbers[] = {"99999999999", "-2147483648", "x", ""};
        std::string name = plain || below(2) ? pick(elements) : pick(odd_elements);
        std::string digits = plain || below(2) ? pick(numbers) : pick(odd_numbers);
        const char* forms[] = {"%s(%s)", "%s(%s)", "%s %s", "%s(%s) ", "%s%s"};
        char text[64];
        std::snprintf(text, sizeof text, forms[below(plain ? 4 : 5)], name.c_str(), digits.c_str());
        return text;
    }

    std::string dist_line() {
        bool plain = clean || below(8) != 0;
        const char* separators[] = {",", ",", ",", " ", ";", " , ", ",  "};
        std::string field = " " + number(plain) + (plain ? "," : pick(separators)) + number(plain);
        field.resize(12, ' ');
        const char* joins[] = {" to ", " to ",  " TO ", " - ",    " ",
                               ",",    " to  ", " To ", "\tto\t", " = "};
        std::string atoms = atom(plain) + (plain ? " to " : pick(joins)) + atom(plain);
        if (below(10) == 0) atoms += " " + atom(plain);
        const char* fillers[] = {" ", " ", "0", "="};
        return "DIST" + field + pick(fillers) + atoms;
    }

    std::string line() {
        int kind = below(100);
        if (kind < 70) return dist_line();
        if (kind < 80) return below(2) ? dist_line() : "";
        const std::string others[] = {
            "END", "REM a fragment", "", "dist 1.54,0.01 = C(1) to C(2)",
            " DIST 1.54,0.01 = C(1) to C(2)", "DIS", "\x01\x7f\xff garbage", std::string(120, 'x'),
            // Errors, for the files that are not clean
            "DISTANCE 1,2", "DIST 1.54,0.01 = C(1) to C(2)" + std::string(60, ' ') + "DIST"};
        return others[below(clean ? 8 : 10)];
    }

    std::string file() {
        const char* endings[] = {"\n", "\n", "\r\n", "\r"};
        const char* ending = pick(endings);
        const bool mixed = below(8) == 0; // each line its own line end
        std::string text;
        clean = below(2) == 0;
        int lines = below(60);
        std::string last;
        for (int i = 0; i < lines; ++i) {
            // Runs of the same line make groups and repeated pairs.
            std::string next = below(3) == 0 && !last.empty() ? last : line();
            text += next + (mixed ? pick(endings) : ending);
            last = next;
        }
        if (below(4) == 0) text += dist_line(); // a last line without a line feed
        return text;
    }
};

TEST(Differential, ConvertersAgreeWithThePlainRendering) {
    generator make{std::mt19937(424242)};
    int errors = 0, lines_out = 0;
    for (int i = 0; i < 4000; ++i) {
        std::string input = make.file();
        auto gsas = test::convert(output_gsas_constraints, input);
        auto expected_gsas = plain_gsas(input);
        ASSERT_EQ(gsas.output, expected_gsas.output) << "GSAS, file " << i << ":\n" << input;
        ASSERT_EQ(gsas.error, expected_gsas.error) << "GSAS, file " << i << ":\n" << input;
        auto topas = test::convert(output_topas_constraints, input);
        auto expected_topas = plain_topas(input);
        ASSERT_EQ(topas.output, expected_topas.output) << "TOPAS, file " << i << ":\n" << input;
        ASSERT_EQ(topas.error, expected_topas.error) << "TOPAS, file " << i << ":\n" << input;
        errors += !gsas.error.empty() || !topas.error.empty();
        lines_out += static_cast<int>(std::count(gsas.output.begin(), gsas.output.end(), '\n'));
    }
    // The generator must reach both outcomes, or the comparison proves little.
    std::printf("%d of 4000 files end in an error; %d GSAS lines compared\n", errors, lines_out);
    EXPECT_GT(errors, 400);
    EXPECT_LT(errors, 3600);
    EXPECT_GT(lines_out, 20000);
}

// Plain decimals are written from the millionths read from the text, other numbers by the
// standard library: both must give printf's digits, up to the 10 characters that fit beside the
// other number, with signs, leading zeros and up to 8 digits after the point.
TEST(Differential, NumbersAreWrittenAsPrintfWritesThem) {
    std::mt19937 random(2026);
    auto digits = [&](int count) {
        std::string text;
        for (int i = 0; i < count; ++i) text += static_cast<char>('0' + random() % 10);
        return text;
    };
    for (int i = 0; i < 100000; ++i) {
        std::string number = random() % 4 == 0 ? "-" : random() % 8 == 0 ? "+" : "";
        number += digits(static_cast<int>(random() % (11 - number.size())));
        if (random() % 4 != 0 && number.size() < 10) {
            number += '.';
            number += digits(static_cast<int>(random() % (11 - number.size())));
        }
        if (number.find_first_of("0123456789") == std::string::npos) number += "7";
        const double value = std::strtod(number.c_str(), nullptr);
        const bool as_distance = i % 2 == 0;
        std::string field = as_distance ? number + ",1" : "1," + number;
        field.resize(12, ' ');
        auto result = test::convert(output_gsas_constraints, "DIST" + field + " C(1) to C(2)\n");
        const std::string expected = as_distance ? "I " + fixed(value) + " 1.000000 1 2\nY\n"
                                                 : "I 1.000000 " + fixed(value) + " 1 2\nY\n";
        ASSERT_EQ(result.output, expected) << number;
    }
    // Around 2^32, where the millionths stop.
    for (const char* number : {"4294967295", "4294967296", "4294967297", "-429496729", "999999.999",
                               "0.0000005", "0.0000015", "-0.000000", "9999999999"}) {
        std::string field = "1," + std::string(number);
        field.resize(12, ' ');
        auto result = test::convert(output_gsas_constraints, "DIST" + field + " C(1) to C(2)\n");
        EXPECT_EQ(result.output, "I 1.000000 " + fixed(std::strtod(number, nullptr)) + " 1 2\nY\n")
            << number;
    }
}

} // namespace
} // namespace fenu
