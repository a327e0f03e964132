// SPDX-License-Identifier: MIT
// The converters against the plain rendering of the same rules, on many generated restraint
// files: both must give the same bytes and the same message.
#include "conversion.hpp"
#include "gsas_experiment.hpp"
#include "gsas_output.hpp"
#include "plain_rendering.hpp"
#include "topas_output.hpp"

#include <gtest/gtest.h>

#include <algorithm> // std::count
#include <cstdio>    // std::snprintf
#include <cstdlib>   // std::strtod
#include <random>    // std::mt19937
#include <sstream>   // std::istringstream
#include <string>

namespace fenu {
namespace {

// ---- generated restraint files ----

struct generator {
    std::mt19937 random;
    bool clean = false; // a file with only well-formed directives, as GSAS can number them

    int below(int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); }
    template <class T, std::size_t N> const T& pick(const T (&items)[N]) { return items[below(N)]; }

    std::string number(bool plain) {
        char text[64];
        double value = std::uniform_real_distribution<double>(plain ? 0.5 : -0.5, 4)(random);
        const char* plain_formats[] = {"%.2f", "%.3f", "%.4f", "%.1f"};
        const char* formats[] = {"%g", "%.1e", "%+.2f", "%.0f", "%.7f", "%.2f", "%.25f"};
        std::snprintf(text, sizeof text, plain ? pick(plain_formats) : pick(formats), value);
        const char* odd[] = {".5",
                             "5.",
                             "-0",
                             "1e400",
                             "inf",
                             "0x1p3",
                             "1e",
                             "nan",
                             "00012",
                             "1e+",
                             "0x",
                             "1.5.3",
                             "2e5",
                             "0X.8",
                             "1E-2",
                             "infinity",
                             "9999999999999999999999.5"};
        return !plain && below(4) == 0 ? std::string(pick(odd)) : std::string(text);
    }

    std::string atom(bool plain, int serial) {
        const char* elements[] = {"C", "O", "N", "H", "Co", "Cl", "Fe", "S", "Mo", "Pt"};
        const char* odd_elements[] = {"c",
                                      "TO",
                                      "\"",
                                      "C\t",
                                      "N\r",
                                      "",
                                      "\x01",
                                      "=C",
                                      "CO",
                                      "co",
                                      "\x1a",
                                      "MEAN",
                                      "DIFF",
                                      "BR",
                                      "to",
                                      "Tot",
                                      "1",
                                      ";0",
                                      "Elementumelementumelementumelementum"};
        const char* odd_serials[] = {"99999999999",
                                     "12345678901234567890123456789012A",
                                     "1abcdefghijklmnopqrstuvwxyzabcdef",
                                     "-2147483648",
                                     "x",
                                     "",
                                     "12A",
                                     "+4",
                                     "0",
                                     "1,2,1,0,1,0",
                                     "3, 4",
                                     "-",
                                     "12a",
                                     "012",
                                     "-1",
                                     "5,1,1,0,0,0",
                                     " 5 , 1,1 ,0,0,0 ",
                                     "5,1,1,0,0,1",
                                     ",1,1,0,0,0",
                                     "4,1",
                                     "4,,,0,0,0",
                                     "4,1,1",
                                     "4,",
                                     "4,1,1,0,0,0,0",
                                     "4,1,1,-0",
                                     "4,1 1",
                                     "4,,2",
                                     "4,1,1,1,0,0",
                                     "4,1,1,-1,0,12",
                                     "4,1,1,100,0,0",
                                     "4, 1, 1, 0, -2, 0"};
        // Clean atoms keep one element to a serial, as GSAS needs.
        std::string name = elements[serial % 10];
        if (!plain && below(2)) name = below(2) ? pick(odd_elements) : pick(elements);
        std::string digits = !plain && below(3) == 0 ? pick(odd_serials) : std::to_string(serial);
        const char* suffixes[] = {"A", "B", "a"}; // another atom of the element and number
        if (!plain && below(6) == 0) digits = std::to_string(serial) + pick(suffixes);
        const char* forms[] = {"%s(%s)", "%s(%s)", "%s (%s)", "%s(%s) ", "%s%s", "%s %s"};
        char text[64];
        std::snprintf(text, sizeof text, forms[below(plain ? 4 : 6)], name.c_str(), digits.c_str());
        return text;
    }

    std::string pair(bool plain) {
        const char* joins[] = {" TO ", " to ",  " TO ", " - ",    " ",
                               ",",    " to  ", " To ", "\tto\t", " = "};
        // Two serials apart, or GSAS would refuse the pair.
        int first = 1 + below(30), second = 1 + (first + below(29)) % 30;
        return atom(plain, first) + (plain ? (below(2) ? " TO " : " to ") : pick(joins)) +
               atom(plain, second);
    }

    std::string keyword(bool plain) {
        const char* plain_keywords[] = {"DIST", "DIST",      "dist", "  DIST", "DISTANCE",
                                        "Dist", "DISTANCES", "DI",   "dis"};
        const char* odd[] = {"DISTA", "\tDIST",     "DISTORTION", "DISTX", "DIS",
                             " dIsT", "DISTANCESS", "DIX",        "D"};
        return plain || below(3) ? pick(plain_keywords) : pick(odd);
    }

    // A directive, with CONT lines after its DIST line, each line ended by `end`.
    std::string directive(const std::string& end) {
        bool plain = clean || below(8) != 0;
        const char* separators[] = {",",   ", ", ",",     " ",    ";", " , ",
                                    ",  ", " ,", "\t,\t", " ,, ", "  "};
        const char* after[] = {" = ", " = ", " ", "  =  ", "="};
        std::string text = keyword(plain) + (below(4) ? " " : "") + number(plain) +
                           (plain ? "," : pick(separators)) + number(plain) + pick(after);
        if (!plain && below(20) == 0) {
            // Decimal commas, a tolerance missing, a word processor's space.
            const char* odd_numbers[] = {" 1,54;0,01 = ",
                                         " 1,54 0,01 ",
                                         " 1.52,0,01 = ",
                                         " 1.52 = ",
                                         " 1.52, = ",
                                         " 1.52",
                                         " 1.52 ,",
                                         (" 1.5,\xc2\xa0"
                                          "0.01 = ")};
            text = keyword(true) + pick(odd_numbers);
        }
        if (!plain && below(40) == 0) text += "C(9)\xc2\xa0TO ";
        if (!plain && below(10) == 0) text += below(2) ? "MEAN " : "DIFFERENCE ";
        if (!plain && below(30) == 0) text = keyword(true) + " 0.0 , .01 = MEAN ";
        int pairs = below(10) == 0 ? 2 + below(3) : 1;
        for (int i = 0; i < pairs; ++i) {
            if (i > 0) text += ", ";
            if (i > 0 && below(3) == 0) {
                const char* cont[] = {"CONT ",    "CONT ",      "cont ",     "  CONTINUE ",
                                      "CONTROL ", "Conti ",     "CON ",      "Con",
                                      "CO ",      "CONTINUED ", "CONTINUEX "};
                // Empty and comment lines may stand before a CONT line; a REM line may not.
                const char* between[] = {"",    "",           "",         "  \t", "REM a remark",
                                         "rem", "\\ checked", "# a note", "#",    " # indented",
                                         "\\",  "#\tnote"};
                const int passed_over = clean ? 0 : below(4) == 0 ? 1 + below(2) : 0;
                for (int k = 0; k < passed_over; ++k) text += end + pick(between);
                text += end + (clean ? "CONT " : pick(cont));
            }
            text += pair(plain);
        }
        if (!plain && below(5) == 0) text += " " + atom(plain, 1); // words left over
        if (!plain && below(20) == 0) text += end + "CONT";        // an empty CONT line
        return text;
    }

    std::string line(const std::string& end) {
        int kind = below(100);
        if (kind < 75) return directive(end);
        const std::string others[] = {
            "END", "REM a fragment", "", "REM DIST 1.54,0.01 = C(1) to C(2)", "CONT O(1) TO N(2)",
            "DISX", "\x01\x7f\xff garbage", std::string(120, 'x'), "\\ a comment", "# a note",
            // Commands, and errors, for the files that are not clean
            "\\LIST 16", "#list  16", "\\HYDROGENS", "\\SFLS", "\\LIST 5", "\\END", "\\LIST 160",
            "DISTANCES 1,2", "DIST 1.54,0.01 = C(1) to C(2)" + std::string(60, ' ') + "DIST",
            // Other directives of LIST 16, and words that are none.
            "VIBR 0.0, .01 = C(1) TO C(2)", "ANGLE 109.5,1.0 = C(1) TO C(2) TO C(3)",
            "DSIT 2.330, 0.020 = NA(1) TO F(1)", "PLANAR C(1) until C(6)",
            "U(IJ)'S 0.0,0.01 = C(1)", "1.54,0.01 = C(1) TO C(2)",
            "A-DISTANCES 0.0,0.01 = C(1) TO C(2)", "DISTANCE_X 1,2", "Averageness", "  # indented",
            "SUM", "Xylene", "FORMULAE", std::string(65540, ' ') + "DIST 1,2 C(1) TO C(2)",
            std::string(65540, ' ') + "XDISTANCESANGLES 1,2 C(1) TO C(2)"};
        constexpr int clean_lines = 10, lines = 34, long_lines = 2;
        return others[below(clean ? clean_lines : (below(50) == 0 ? lines : lines - long_lines))];
    }

    std::string file() {
        const char* endings[] = {"\n", "\n", "\r\n", "\r"};
        const char* ending = pick(endings);
        const bool mixed = below(8) == 0; // each line its own line end
        std::string text = below(20) == 0 ? "\xef\xbb\xbf" : "";
        if (below(100) == 0) text = "\xff\xfe";
        clean = below(2) == 0;
        int lines = below(60);
        std::string last;
        for (int i = 0; i < lines; ++i) {
            std::string end = mixed ? pick(endings) : ending;
            // Runs of the same line make groups and repeated pairs.
            std::string next = below(3) == 0 && !last.empty() ? last : line(end);
            text += next + end;
            last = next;
        }
        if (below(4) == 0) text += directive(ending); // a last line without a line end
        return text;
    }
};

// The atoms of the generated files as an experiment file might list them: the elements that
// clean files give each serial, in labels written as GSAS users write them, numbered in an
// order of their own; serial 13 is left out, so that some atoms are in no phase.
const test::plain::atom_list listed_atoms = [] {
    const char* elements[] = {"C", "O", "N", "H", "Co", "Cl", "Fe", "S", "Mo", "Pt"};
    test::plain::atom_list atoms;
    for (int serial = 1; serial <= 30; ++serial) {
        if (serial == 13) continue;
        std::string element = elements[serial % 10];
        std::string label = serial % 3 == 0 ? element + "(" + std::to_string(serial) + ")"
                                            : element + std::to_string(serial);
        if (serial % 4 == 0) label = test::plain::upper(label);
        atoms.emplace_back(label, 100 - 3 * serial);
    }
    return atoms;
}();

// The atom-list conversion, with the list read from the experiment file that lists them.
void gsas_by_list(std::istream& in, std::ostream& out) {
    std::istringstream file(test::plain::experiment_file(listed_atoms));
    output_gsas_by_atom_list(in, out, read_gsas_experiment(file, "phase.EXP", 0).atoms);
}

TEST(Differential, ConvertersAgreeWithThePlainRendering) {
    generator make{std::mt19937(424242)};
    int errors = 0, lines_out = 0, by_list_lines = 0;
    for (int i = 0; i < 4000; ++i) {
        std::string input = make.file();
        auto gsas = test::convert(output_gsas_constraints, input);
        auto expected_gsas = test::plain::gsas(input);
        ASSERT_EQ(gsas.output, expected_gsas.output) << "GSAS, file " << i << ":\n" << input;
        ASSERT_EQ(gsas.error, expected_gsas.error) << "GSAS, file " << i << ":\n" << input;
        auto topas = test::convert(output_topas_constraints, input);
        auto expected_topas = test::plain::topas(input);
        ASSERT_EQ(topas.output, expected_topas.output) << "TOPAS, file " << i << ":\n" << input;
        ASSERT_EQ(topas.error, expected_topas.error) << "TOPAS, file " << i << ":\n" << input;
        auto by_list = test::convert(gsas_by_list, input);
        auto expected_by_list = test::plain::gsas_by_list(input, listed_atoms, "phase.EXP");
        ASSERT_EQ(by_list.output, expected_by_list.output) << "by list, file " << i << ":\n"
                                                           << input;
        ASSERT_EQ(by_list.error, expected_by_list.error) << "by list, file " << i << ":\n" << input;
        by_list_lines +=
            static_cast<int>(std::count(by_list.output.begin(), by_list.output.end(), '\n'));
        errors += !gsas.error.empty() || !topas.error.empty();
        lines_out += static_cast<int>(std::count(gsas.output.begin(), gsas.output.end(), '\n'));
    }
    // The generator must reach both outcomes, or the comparison proves little.
    std::printf("%d of 4000 files end in an error; %d GSAS lines compared, %d by the atom list\n",
                errors, lines_out, by_list_lines);
    EXPECT_GT(errors, 400);
    EXPECT_LT(errors, 3600);
    EXPECT_GT(lines_out, 20000);
    EXPECT_GT(by_list_lines, 10000);
}

// A fault keeps every restraint before it, in both formats: a file with a fault gives what the
// same file cut just before the faulty restraint gives.
TEST(Differential, AFaultKeepsEveryRestraintBeforeIt) {
    struct fault {
        std::string before, at; // the good start of the faulty directive, and the fault
        bool both;              // a fault in both formats, or in GSAS alone
    };
    const std::string start = "DIST 1.5,0.01 = O(1) TO N(2)";
    const fault faults[] = {
        {"", "DIST 1.54 ,, 0.01 = O(1) TO N(2)", true},
        {"", "DIST 0.0, .01 = MEAN O(1) TO N(2)", true},
        {"", "DIST 1.5,0.01 = O1 TO N2, O2 TO N3", true},
        {"\\LIST 16\n" + start, "\n#LIST 16", true},
        {"", "DIST 1.5,0 = O(1) TO N(2)", true},
        {"", "DIST -1.5,0.01 = O(1) TO N(2)", true},
        {"", "DIST 1.5,0.01 = MEAN O(1) TO N(2)", true},
        {"", "DIST 1,54;0,01 = O(1) TO N(2)", true},
        {start, ", H(3) TO", true},
        {start, ", 3 TO 4 5 6", true},
        {start, "\nCONT H(3) TO BR(1,2,1,0,1,0)", true},
        {start, "\nREM\nCONT H(3) TO Co(4)", true},
        {start, ", H(3) TO C(\"4)", true},
        {start, ", C(0) TO H(3)", false},
        {start, ", O(1) TO C(1)", false},
        {start, ", O(1A) TO H(3)", false},
    };
    generator make{std::mt19937(777)};
    make.clean = true;
    for (int i = 0; i < 2000; ++i) {
        const fault& f = faults[make.below(sizeof faults / sizeof faults[0])];
        std::string good, cut;
        do { // a clean file may still hold a CONT line after a REM line
            good.clear();
            for (int lines = make.below(30); lines > 0; --lines) good += make.line("\n") + "\n";
            cut = good + f.before + "\n";
        } while (!test::convert(output_gsas_constraints, cut).error.empty());
        const std::string faulty = good + f.before + f.at + "\nEND\n" + make.line("\n") + "\n";
        for (auto converter : {output_gsas_constraints, output_topas_constraints}) {
            if (!f.both && converter == output_topas_constraints) continue;
            auto whole = test::convert(converter, faulty);
            auto before = test::convert(converter, cut);
            ASSERT_EQ(before.error, "") << cut;
            ASSERT_NE(whole.error, "") << faulty;
            ASSERT_EQ(whole.output, before.output) << faulty;
        }
    }
}

// Plain decimals are written from the millionths read from their text, other numbers by the
// standard library: both must give printf's digits, with signs, leading zeros and up to 8 digits
// after the point; a number that printf writes as no more than zero is refused.
std::string expected_line(const std::string& distance, const std::string& tolerance) {
    const std::string written[] = {test::plain::fixed(std::strtod(distance.c_str(), nullptr)),
                                   test::plain::fixed(std::strtod(tolerance.c_str(), nullptr))};
    for (const std::string& number : written)
        if (number[0] == '-' || number.find_first_not_of("0.") == std::string::npos) return "";
    return "I " + written[0] + " " + written[1] + " 1 2\nY\n";
}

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
        if (random() % 16 == 0) number += digits(static_cast<int>(random() % 20));
        if (number.find_first_of("0123456789") == std::string::npos) number += "7";
        const std::string distance = i % 2 == 0 ? number : "1";
        const std::string tolerance = i % 2 == 0 ? "1" : number;
        auto result = test::convert(output_gsas_constraints,
                                    "DIST " + distance + "," + tolerance + " C(1) to C(2)\n");
        const std::string expected = expected_line(distance, tolerance);
        ASSERT_EQ(result.output, expected) << number;
        ASSERT_EQ(result.error.empty(), !expected.empty()) << number;
    }
    // Around 2^32, where the millionths stop, and past 19 digits, where the integer would.
    for (const char* number :
         {"4294967295", "4294967296", "4294967297", "-429496729", "999999.999", "0.0000005",
          "0.0000015", "-0.000000", "9999999999", "4294967295.999999", "4294967296.000000",
          "18446744073709551616", "1844674407370955161.5", "0.0000000000000000000000000015"}) {
        auto result = test::convert(output_gsas_constraints,
                                    "DIST 1," + std::string(number) + " C(1) to C(2)\n");
        EXPECT_EQ(result.output, expected_line("1", number)) << number;
    }
}

} // namespace
} // namespace fenu
