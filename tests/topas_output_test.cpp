#include "conversion.hpp"
#include "topas_output.hpp"
#include "worked_example.hpp"

#include <gtest/gtest.h>

#include <string>

namespace fenu {
namespace {

test::conversion topas(const std::string& input) {
    return test::convert(output_topas_constraints, input);
}

using test::example;
using test::example_topas;

std::string with_crlf(const std::string& text) {
    std::string crlf;
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return crlf;
}

TEST(TopasOutput, WritesTheWorkedExample) {
    auto result = topas(example);
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.output, example_topas);
}

TEST(TopasOutput, GivesTheSameOutputForWindowsLineEndings) {
    auto result = topas(with_crlf(example));
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.output, example_topas);
}

TEST(TopasOutput, GroupsRunsOfDistLinesOnTheSamePairOfLabels) {
    struct {
        std::string name, input, output;
    } cases[] = {
        {"a run of identical lines is one group",
         "DIST 1.54,0.01 = C(1) to C(2)\nDIST 1.54,0.01 = C(1) to C(2)\n"
         "DIST 1.54,0.01 = C(1) to C(2)\nDIST 1.54,0.01 = C(1) to C(2)\n",
         "Restraint_N(4, \"C1\", \"C2\", rest0000, 1.540000, 0.010000)\n"},
        {"the last line's numbers are written; a change does not split the group",
         "DIST 1.54,0.01 = C(1) to C(2)\nDIST 1.60,0.05 = C(1) to C(2)\nREM\n",
         "Restraint_N(2, \"C1\", \"C2\", rest0000, 1.600000, 0.050000)\n"},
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
        {"labels join tokens 1 and 2, 3 and 4; upper-case TO is a token",
         "DIST 1.54,0.01 = C(1) TO C(2)\nDIST 1.54,0.01 = Co(3) to N(4) H(5)\n",
         "Restraint_N(1, \"C1\", \"TOC\", rest0000, 1.540000, 0.010000)\n"
         "Restraint_N(1, \"C3\", \"N4\", rest0001, 1.540000, 0.010000)\n"},
        {"the line feed belongs to no label", "DIST 1.54,0.01 = C 1 to C 2\n",
         "Restraint_N(1, \"C1\", \"C2\", rest0000, 1.540000, 0.010000)\n"},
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
        EXPECT_EQ(topas(with_crlf(c.input)).output, c.output) << c.name << ", with CR LF";
    }
}

TEST(TopasOutput, NumbersRestraintsPast9999WithAllTheirDigits) {
    std::string input;
    for (int i = 0; i < 10001; ++i) input += "DIST 1.54,0.01 = C(1) to C(2)\nEND\n";
    auto result = topas(input);
    EXPECT_EQ(result.error, "");
    const std::string line = "Restraint_N(1, \"C1\", \"C2\", rest%, 1.540000, 0.010000)\n";
    auto numbered = [&](const std::string& name) {
        return line.substr(0, line.find('%')) + name + line.substr(line.find('%') + 1);
    };
    const std::string first = numbered("0000") + numbered("0001");
    const std::string last = numbered("9999") + numbered("10000");
    EXPECT_EQ(result.output.substr(0, first.size()), first);
    EXPECT_EQ(result.output.substr(result.output.size() - last.size()), last);
}

TEST(TopasOutput, ReportsAFieldWithoutFourTokensForLabels) {
    const std::string fields[] = {
        "C(1) to C",
        "C(1)",
        "",
        "  ",
        "C(1) to C\r",
        // Labels that would break the output line: a quote or a control character.
        "C(1) to C(\"2)",
        "C(1) to C(2\r3)",
        "C\t(1) to C(2)",
        std::string("C(1) to C(2\0)", 14),
    };
    for (const std::string& atoms : fields) {
        auto result = topas("DIST 1.54,0.01 = C(1) to C(2)\nEND\n"
                            "DIST 1.54,0.01 = C(3) to C(4)\n"
                            "DIST 1.54,0.01 = " +
                            atoms + "\n");
        EXPECT_EQ(result.error, "Error reading atom labels on line 4.") << atoms;
        // The group closed by END stays; the open one is not written.
        EXPECT_EQ(result.output, "Restraint_N(1, \"C1\", \"C2\", rest0000, 1.540000, 0.010000)\n")
            << atoms;
    }
}

TEST(TopasOutput, DropsTheOpenGroupOnADistanceError) {
    auto result = topas("DIST 1.54,0.01 = C(1) to C(2)\nDIST 2.00,0.01 = C(2) to C(3)\n"
                        "DIST 1.54 , 0.01 = C(2) to C(3)\n");
    EXPECT_EQ(result.error, "Error reading distance and tolerance on line 3.");
    EXPECT_EQ(result.output, "Restraint_N(1, \"C1\", \"C2\", rest0000, 1.540000, 0.010000)\n");
}

} // namespace
} // namespace fenu
