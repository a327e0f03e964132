#include "conversion.hpp"
#include "gsas_output.hpp"
#include "worked_example.hpp"

#include <gtest/gtest.h>

#include <string>

namespace fenu {
namespace {

test::conversion gsas(const std::string& input) {
    return test::convert(output_gsas_constraints, input);
}

TEST(GsasOutput, WritesTheWorkedExample) {
    auto result = gsas(test::example);
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.output, test::example_gsas);
}

TEST(GsasOutput, ReadsTheFirstTwoAtomNumbersOfTheField) {
    struct {
        std::string atoms;
        std::string i_line;
    } cases[] = {
        {"C(1) to C(2)", "I 1.540000 0.010000 1 2\n"},
        {"C(12A) to O(7)", "I 1.540000 0.010000 12 7\n"}, // digits then letters
        {"C12 5 Co(27)", "I 1.540000 0.010000 5 27\n"},   // C12 is no number; o delimits
        {"C(1) to C(2) 3", "I 1.540000 0.010000 1 2\n"},  // a third number is not used
        {"N(+4) = O(-2)", "I 1.540000 0.010000 4 -2\n"},  // signs
        {"\t8 \v9", "I 1.540000 0.010000 8 9\n"},         // white space before digits, in the token
        {"C(0) to C(0)", "I 1.540000 0.010000 0 0\n"},    // the first line has no pair before it
        {"C(2147483647) to C(-2147483648)", "I 1.540000 0.010000 2147483647 -2147483648\n"},
        {"C(1) to C(2) 99999999999", "I 1.540000 0.010000 1 2\n"}, // not looked at
    };
    for (const auto& c : cases) {
        auto result = gsas("DIST 1.54,0.01 = " + c.atoms + "\n");
        EXPECT_EQ(result.error, "") << c.atoms;
        EXPECT_EQ(result.output, c.i_line + "Y\n") << c.atoms;
    }
}

TEST(GsasOutput, ReportsAFieldWithoutTwoAtomNumbers) {
    const char* fields[] = {
        "C(1) to C",
        "C to C",
        "C\t1 to C\t2", // a tab belongs to the token, which then begins with a letter
        "",
        "C(1) - C(-)",
        "C(99999999999) to C(2)", // too large for an atom number: not wrapped
        "C(1) to C(2147483648)",
    };
    for (const char* field : fields) {
        auto result = gsas(
            "DIST 1.54,0.01 = C(1) to C(2)\nEND\nDIST 1.54,0.01 = " + std::string(field) + "\n");
        EXPECT_EQ(result.error, "Error reading atom numbers on line 3.") << field;
        EXPECT_EQ(result.output, "I 1.540000 0.010000 1 2\nY\n") << field; // kept
    }
}

TEST(GsasOutput, WritesYAloneForTheSamePairInTheSameOrder) {
    auto result = gsas("DIST 1.54,0.01 = C(0) to C(0)\n"
                       "DIST 1.54,0.01 = C(0) to C(0)\n"
                       "REM a repeated pair with new values writes Y alone\n"
                       "DIST 2.00,0.05 = N(0) to N(0)\n"
                       "DIST 1.54,0.01 = C(0) to C(1)\n"
                       "DIST 1.54,0.01 = C(1) to C(0)\n");
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.output, "I 1.540000 0.010000 0 0\nY\nY\nY\n"
                             "I 1.540000 0.010000 0 1\nY\n"
                             "I 1.540000 0.010000 1 0\nY\n");
}

TEST(GsasOutput, WritesNumbersAsPrintfDoes) {
    struct {
        std::string field;
        std::string numbers;
    } cases[] = {
        {"0.0125,-0", "0.012500 -0.000000"},
        {"1.0000005,2", "1.000001 2.000000"},
        {"0.0078125,0", "0.007812 0.000000"}, // exact halves round to even
        {"0.0234375,0", "0.023438 0.000000"},
        {"-.5,1e-7", "-0.500000 0.000000"},
        {"123456789,0", "123456789.000000 0.000000"},
        {"9e99,1", "899999999999999994885913076526635532957853702519886258656251089675910276977210"
                   "1980841694466750283776.000000 1.000000"},
    };
    for (const auto& c : cases) {
        std::string field = c.field + std::string(12 - c.field.size(), ' ');
        auto result = gsas("DIST" + field + " C(1) to C(2)\n");
        EXPECT_EQ(result.error, "") << c.field;
        EXPECT_EQ(result.output, "I " + c.numbers + " 1 2\nY\n") << c.field;
    }
}

TEST(GsasOutput, WritesNothingForAnInputWithoutDistLines) {
    auto result = gsas("REM nothing to convert\nEND\n\n");
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.output, "");
}

TEST(GsasOutput, KeepsTheLinesBeforeADistanceError) {
    auto result = gsas("DIST 1.54,0.01 = C(1) to C(2)\nDIST 1.54 , 0.01 = C(1) to C(2)\n");
    EXPECT_EQ(result.error, "Error reading distance and tolerance on line 2.");
    EXPECT_EQ(result.output, "I 1.540000 0.010000 1 2\nY\n");
}

} // namespace
} // namespace fenu
