// SPDX-License-Identifier: MIT
// Tests of the TOPAS lines.
#include "conversion.hpp"
#include "error.hpp"
#include "topas_output.hpp"
#include "worked_example.hpp"

#include <gtest/gtest.h>

#include <cstdio>  // std::snprintf
#include <sstream> // std::istringstream
#include <string>

namespace fenu {
namespace {

test::conversion topas(const std::string& input) {
    return test::convert(output_topas_constraints, input);
}

using test::example;
using test::example_topas;

// `text` with each line feed made `line_end`.
std::string with_line_ends(const std::string& text, const std::string& line_end) {
    std::string converted;
    for (char c : text) converted += c == '\n' ? line_end : std::string(1, c);
    return converted;
}

TEST(TopasOutput, WritesTheWorkedExample) {
    auto result = topas(example);
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.output, example_topas);
}

TEST(TopasOutput, GivesTheSameOutputForWindowsAndOldMacLineEnds) {
    for (const char* line_end : {"\r\n", "\r"}) {
        auto result = topas(with_line_ends(example, line_end));
        EXPECT_EQ(result.error, "");
        EXPECT_EQ(result.output, example_topas);
    }
}

TEST(TopasOutput, GroupsRunsOfDistLinesOnTheSamePairOfLabels) {
    struct {
        std::string name, input, output;
    } cases[] = {
        {"a run of identical lines is one group",
         "DIST 1.54,0.01 = C(1) to C(2)\nDIST 1.54,0.01 = C(1) to C(2)\n"
         "DIST 1.54,0.01 = C(1) to C(2)\nDIST 1.54,0.01 = C(1) to C(2)\n",
         "Restraint_N(4, \"C1\", \"C2\", rest0000, 1.540000, 0.010000)\n"},
        // Every target value of the input is written: another distance or tolerance opens a
        // run of its own, and numbers written alike are the same.
        {"another distance or tolerance opens a run of its own",
         "DIST 1.54,0.01 = C(1) to C(2)\nDIST 1.60,0.01 = C(1) to C(2)\n"
         "DIST 1.6,0.05 = C(1) to C(2)\nDIST 1.6000001,0.05 = C(1) to C(2)\nREM\n",
         "Restraint_N(1, \"C1\", \"C2\", rest0000, 1.540000, 0.010000)\n"
         "Restraint_N(1, \"C1\", \"C2\", rest0001, 1.600000, 0.010000)\n"
         "Restraint_N(2, \"C1\", \"C2\", rest0002, 1.600000, 0.050000)\n"},
        {"any other line ends the group, even an empty one",
         "DIST 1.54,0.01 = C(1) to C(2)\n\nDIST 1.54,0.01 = C(1) to C(2)\n",
         "Restraint_N(1, \"C1\", \"C2\", rest0000, 1.540000, 0.010000)\n"
         "Restraint_N(1, \"C1\", \"C2\", rest0001, 1.540000, 0.010000)\n"},
        {"labels are compared whole and in case",
         "DIST 1.54,0.01 = C(1) to C(2)\nDIST 1.54,0.01 = C(1) to C(21)\n"
         "DIST 1.54,0.01 = C(1) to c(21)\nDIST 1.54,0.01 = C1(2) to C(21)\n",
         "Restraint_N(1, \"C1\", \"C2\", rest0000, 1.540000, 0.010000)\n"
         "Restraint_N(1, \"C1\", \"C21\", rest0001, 1.540000, 0.010000)\n"
         "Restraint_N(1, \"C1\", \"c21\", rest0002, 1.540000, 0.010000)\n"
         "Restraint_N(1, \"C12\", \"C21\", rest0003, 1.540000, 0.010000)\n"},
        {"labels longer than 15 characters are written whole",
         "DIST 1.54,0.01 = CARBONHYDRAZINE1(12345) to NITROGENAMIDE22(678)\n",
         "Restraint_N(1, \"CARBONHYDRAZINE112345\", \"NITROGENAMIDE22678\", rest0000, 1.540000, "
         "0.010000)\n"},
        {"nothing for an input without DIST lines", "REM\nEND\n", ""},
    };
    for (const auto& c : cases) {
        auto result = topas(c.input);
        EXPECT_EQ(result.error, "") << c.name;
        EXPECT_EQ(result.output, c.output) << c.name;
        EXPECT_EQ(topas(with_line_ends(c.input, "\r\n")).output, c.output) << c.name << ", CR LF";
    }
}

// A label is an atom's element and serial joined, as typed: element symbols with a t or an o
// stay whole, and TO is no part of a label.
TEST(TopasOutput, BuildsLabelsFromElementAndSerial) {
    struct {
        std::string atoms, first, second;
    } cases[] = {
        {"C(1) to C(2)", "C1", "C2"}, // as before
        {"Co(1) TO N(1)", "Co1", "N1"},       {"Mo(2) to O(1)", "Mo2", "O1"},
        {"Pt(1) To Cl(3)", "Pt1", "Cl3"},     {"Sn(4) tO Tl(5)", "Sn4", "Tl5"},
        {"C(1)\tto\tC(2)", "C1", "C2"},       {"C\t(1) to C(2)", "C1", "C2"},
        {"C 1 to C 2", "C1", "C2"},           {"C(1)=C(2)", "C1", "C2"},
        {"to C(1) to to C(2)", "C1", "C2"},   {"CO(1) TO O(3)", "CO1", "O3"}, // as typed
        {"Tot(1) to Oto(2)", "Tot1", "Oto2"}, {"C1A(12) to C1B(13)", "C1A12", "C1B13"},
    };
    for (const auto& c : cases) {
        const std::string expected = "Restraint_N(1, \"" + c.first + "\", \"" + c.second +
                                     "\", rest0000, 1.540000, 0.010000)\n";
        auto result = topas("DIST 1.54,0.01 = " + c.atoms + "\n");
        EXPECT_EQ(result.error, "") << c.atoms;
        EXPECT_EQ(result.output, expected) << c.atoms;
    }
}

// Runs go pair by pair, across the pairs of a directive and its CONT lines, none of which ends
// a run.
TEST(TopasOutput, GroupsThePairsOfDirectives) {
    auto result = topas("DIST 1.39,0.01 = C(1) TO C(2), C(1) TO C(2),\n"
                        "CONT C(1) TO C(2), C(2) TO C(3)\n"
                        "dist 1.39,0.01 = C(2) TO C(3)\n"
                        "END\n"
                        "DIST 1.520, 0.015 = C(2) TO C(3)\n");
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.output, "Restraint_N(3, \"C1\", \"C2\", rest0000, 1.390000, 0.010000)\n"
                             "Restraint_N(2, \"C2\", \"C3\", rest0001, 1.390000, 0.010000)\n"
                             "Restraint_N(1, \"C2\", \"C3\", rest0002, 1.520000, 0.015000)\n");
}

// A line longer than the output's buffer: two labels of 40,000 characters, on a DIST line and
// its CONT line.
TEST(TopasOutput, WritesLabelsLongerThanItsBuffer) {
    const std::string element(40000, 'C');
    auto result = topas("DIST 1.54,0.01 = " + element + "(1) to\nCONT " + element + "(2)\n");
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.output, "Restraint_N(1, \"" + element + "1\", \"" + element +
                                 "2\", rest0000, 1.540000, 0.010000)\n");
}

// Every name as printf's "%04d" writes its number, through each carry up to 10000.
TEST(TopasOutput, NumbersRestraintsPast9999WithAllTheirDigits) {
    std::string input, expected;
    for (int i = 0; i < 10001; ++i) {
        input += "DIST 1.54,0.01 = C(1) to C(2)\nEND\n";
        char line[80];
        std::snprintf(line, sizeof line,
                      "Restraint_N(1, \"C1\", \"C2\", rest%04d, 1.540000, 0.010000)\n", i);
        expected += line;
    }
    auto result = topas(input);
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.output, expected);
}

TEST(TopasOutput, ReportsLabelsThatWouldBreakTheLine) {
    const std::string fields[] = {
        "C(1) to C\"(2)",   "C(1) to C(2\x01)",
        "C(1) to C(2\x7f)", std::string("C(1) to C(2\0)", 13),
        "C\x1b(1) to C(2)",
    };
    for (const std::string& atoms : fields) {
        auto result = topas("DIST 1.54,0.01 = C(1) to C(2)\nEND\n"
                            "DIST 1.54,0.01 = C(3) to C(4)\n"
                            "DIST 1.54,0.01 = " +
                            atoms + "\n");
        EXPECT_EQ(result.error, "Error reading atom labels on line 4.") << atoms;
        // The group closed by END stays, and so does the open one, as it stood.
        EXPECT_EQ(result.output, "Restraint_N(1, \"C1\", \"C2\", rest0000, 1.540000, 0.010000)\n"
                                 "Restraint_N(1, \"C3\", \"C4\", rest0001, 1.540000, 0.010000)\n")
            << atoms;
    }
}

// A fault keeps every restraint before it: the open run is written as it stood, so that the
// output is what the input cut before the fault gives.
TEST(TopasOutput, WritesTheOpenRunAtAFault) {
    const std::string c1_c2 = "Restraint_N(1, \"C1\", \"C2\", rest0000, 1.540000, 0.010000)\n";
    struct {
        std::string input, output, error;
    } cases[] = {
        {"DIST 1.54,0.01 = C(1) to C(2)\nDIST 2.00,0.01 = C(2) to C(3)\n"
         "DIST 1.54 ,, 0.01 = C(2) to C(3)\n",
         c1_c2 + "Restraint_N(1, \"C2\", \"C3\", rest0001, 2.000000, 0.010000)\n",
         "Error reading distance and tolerance on line 3."},
        {"DIST 1.54,0.01 = C(1) to C(2), C(2) to C(3),\nCONT C(3) TO\n",
         c1_c2 + "Restraint_N(1, \"C2\", \"C3\", rest0001, 1.540000, 0.010000)\n",
         "Error reading atoms on line 2: words left over after the last atom pair."},
        // Once written as C1-C2 alone, with C2-C3 lost.
        {"DIST 1.39,0.01 = C(1) TO C(2)\nREM\nDIST 1.39,0.01 = C(2) TO C(3)\n"
         "DIST 1.5 = C(3) TO C(4)\n",
         "Restraint_N(1, \"C1\", \"C2\", rest0000, 1.390000, 0.010000)\n"
         "Restraint_N(1, \"C2\", \"C3\", rest0001, 1.390000, 0.010000)\n",
         "Error reading distance and tolerance on line 4: the tolerance is missing."},
        // Once an empty file; then without the pair before it on its line.
        {"DIST 1.54,0.01 = C(1) TO C(2)\nDIST 1.54,0.01 = C(1) TO C(2), C(2) TO BR(1,2,1,0,1,0)\n",
         "Restraint_N(2, \"C1\", \"C2\", rest0000, 1.540000, 0.010000)\n",
         "Error reading atoms on line 2: BR(1,2,1,0,1,0) has a symmetry operator"},
        {"DIST 1.54,0.01 = C(1) TO C(2)\nDIST 1.54,0.01 = C(1) TO C(2)\nDIST 1.54,0 = C(1) TO "
         "C(2)\n",
         "Restraint_N(2, \"C1\", \"C2\", rest0000, 1.540000, 0.010000)\n",
         "Error reading distance and tolerance on line 3: the tolerance 0.000000"},
    };
    for (const auto& c : cases) {
        auto result = topas(c.input);
        EXPECT_EQ(result.error.substr(0, c.error.size()), c.error) << c.input;
        EXPECT_EQ(result.output, c.output) << c.input;
    }
}

// A stream buffer that refuses its first write and takes every one after it, as a file system
// may once it has room again.
struct failing_once : std::streambuf {
    std::string taken;
    bool refused = false;
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        if (!refused) {
            refused = true;
            return 0;
        }
        taken.append(s, static_cast<std::size_t>(n));
        return n;
    }
};

// After a write that fails, nothing more reaches the stream, the open run above all, even at a
// fault of the input that follows: what it holds is always a beginning of the output.
TEST(TopasOutput, WritesNothingAfterAWriteThatFails) {
    std::string input;
    for (int i = 0; i < 30000; ++i)
        input += "DIST 1.54,0.01 = C(" + std::to_string(i + 3) + ") to C(2)\n";
    for (const std::string& end : {std::string(), std::string("DIST 1.5 = C(1) TO C(2)\n")}) {
        failing_once buffer;
        std::istringstream in(input + end);
        std::ostream out(&buffer);
        EXPECT_THROW(output_topas_constraints(in, out), write_error);
        EXPECT_EQ(buffer.taken, "") << end;
    }
}

// A line of labels that each take two lines, four times the output's first block, is written
// whole, and so are the lines before and after it, read in pieces of every size.
TEST(TopasOutput, WritesALineLongerThanTheFirstBlock) {
    const std::string first = std::string(65000, 'E'), first_serial = "1" + std::string(64999, 'x');
    const std::string second = std::string(65000, 'F'),
                      second_serial = "2" + std::string(64999, 'y');
    const std::string input = "DIST 1.5,0.01 = C(1) TO C(2)\nDIST 1.5,0.01 = " + first + "\nCONT " +
                              first_serial + " TO\nCONT " + second + "\nCONT " + second_serial +
                              "\nDIST 1.5,0.01 = C(3) TO C(4)\n";
    const std::string expected = "Restraint_N(1, \"C1\", \"C2\", rest0000, 1.500000, 0.010000)\n"
                                 "Restraint_N(1, \"" +
                                 first + first_serial + "\", \"" + second + second_serial +
                                 "\", rest0001, 1.500000, 0.010000)\n"
                                 "Restraint_N(1, \"C3\", \"C4\", rest0002, 1.500000, 0.010000)\n";
    for (std::size_t piece : {0, 1, 4096}) {
        auto result = test::convert(output_topas_constraints, input, piece);
        EXPECT_EQ(result.error, "") << piece;
        EXPECT_TRUE(result.output == expected) << piece;
    }
}

} // namespace
} // namespace fenu
