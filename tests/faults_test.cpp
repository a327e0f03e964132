// SPDX-License-Identifier: MIT
// Every fault of a file in one run: the first ends the writing, and the others are reported
// after it, in the order of the input.
#include "conversion.hpp"
#include "gsas_experiment.hpp"
#include "gsas_output.hpp"
#include "plain_rendering.hpp"
#include "topas_output.hpp"

#include <gtest/gtest.h>

#include <sstream> // std::istringstream
#include <string>

namespace fenu {
namespace {

const std::string atoms_error = "Error reading atoms on line ";
const std::string numbers_error = "Error reading atom numbers on line ";
const std::string symmetry = " has a symmetry operator, which only the exp form can name; convert "
                             "to exp, or remove the line or make it a REM line.";
const std::string mean = "MEAN restraints have no GSAS or TOPAS form; remove the line or make it "
                         "a REM line.";

// A framework's file: bonds across symmetry elements, a MEAN restraint, numbers refused, a
// directive whose CONT line belongs to it, and good restraints among them.
const std::string faulty = "DIST 1.60,0.01 = Si(1) TO O(2)\n"            // 1
                           "DIST 1.60,0.01 = Si(1) TO O(2)\n"            // 2
                           "DIST 1.61,0.01 = Si(1) TO O(3,2,1,0,0,0)\n"  // 3: the first fault
                           "DIST 1.61,0.01 = Si(4) TO O(3)\n"            // 4
                           "DIST 0.0,0.01 = MEAN Si(1) TO O(2),\n"       // 5
                           "CONT Si(4) TO O(3,3,1,0,0,0)\n"              // 6: of the MEAN directive
                           "DIST 1.62,0 = Si(4) TO O(5)\n"               // 7
                           "DIST 1.62,0.01 = Si(4) TO O(5), Si(6) TO\n"  // 8
                           "DIST 1.62,0.01 = Si(6) TO O(7,1,2,0,0,0)\n"; // 9

TEST(Faults, ReportsEveryFaultAfterTheFirstEndsTheWriting) {
    const std::string after_first = atoms_error + "5: " + mean + "\n" +
                                    "Error reading distance and tolerance on line 7: the "
                                    "tolerance 0.000000 is not above zero.\n" +
                                    atoms_error + "8: words left over after the last atom pair.\n" +
                                    atoms_error + "9: O(7,1,2,0,0,0)" + symmetry;
    auto gsas = test::convert(output_gsas_constraints, faulty);
    EXPECT_EQ(gsas.output, "I 1.600000 0.010000 1 2\nY\nY\n");
    EXPECT_EQ(gsas.error, atoms_error + "3: O(3,2,1,0,0,0)" + symmetry + "\n" + after_first);
    auto topas = test::convert(output_topas_constraints, faulty);
    EXPECT_EQ(topas.output, "Restraint_N(2, \"Si1\", \"O2\", rest0000, 1.600000, 0.010000)\n");
    EXPECT_EQ(topas.error, gsas.error);
    // Faults of the converters too: a shared GSAS number, a label that TOPAS cannot write, and
    // an atom that the experiment file's phase does not hold. A faulty pair claims no number:
    // O(3) after the refused Si(3) TO O(1) is no atom of another element.
    const std::string converters = "DIST 1.5,0.01 = Si(1) TO O(2)\n"
                                   "DIST 1.5,0.01 = Si(3) TO O(1), Si(4) TO O\"(5)\n"
                                   "DIST 1.5,0.01 = O(3) TO Si(1), Si(1) TO O(2)\n"
                                   "DIST 1.5,0.01 = Si(7) TO O(8)\n";
    gsas = test::convert(output_gsas_constraints, converters);
    EXPECT_EQ(gsas.output, "I 1.500000 0.010000 1 2\nY\n");
    EXPECT_EQ(gsas.error,
              numbers_error +
                  "2: O(1) has the number of Si(1), an atom of another element; name the GSAS "
                  "experiment file after gsas, as in gsas phase.EXP, to number the atoms as it "
                  "does, give each atom a serial of its own across elements, or convert to "
                  "topas.");
    // So too for a number past those held in a table, which are looked up by hash.
    const std::string high = "DIST 1.5,0.01 = Si(1) TO O(2)\n"
                             "DIST 1.5,0.01 = Si(20003) TO O(1)\n"
                             "DIST 1.5,0.01 = O(20003) TO Si(1)\n";
    EXPECT_EQ(test::convert(output_gsas_constraints, high).error, gsas.error);
    topas = test::convert(output_topas_constraints, converters);
    EXPECT_EQ(topas.output, "Restraint_N(1, \"Si1\", \"O2\", rest0000, 1.500000, 0.010000)\n"
                            "Restraint_N(1, \"Si3\", \"O1\", rest0001, 1.500000, 0.010000)\n");
    EXPECT_EQ(topas.error, "Error reading atom labels on line 2.");
    std::istringstream file(
        test::plain::experiment_file({{"Si1", 1}, {"O2", 2}, {"O3", 3}, {"O1", 6}, {"O5", 5}}));
    const atom_list atoms = read_gsas_experiment(file, "phase.EXP", 0).atoms;
    auto by_list = test::convert(
        [&](std::istream& in, std::ostream& out) { output_gsas_by_atom_list(in, out, atoms); },
        converters);
    EXPECT_EQ(by_list.output, "I 1.500000 0.010000 1 2\nY\n");
    EXPECT_EQ(by_list.error,
              numbers_error + "2: Si(3) is not in phase 1 of phase.EXP.\n" + numbers_error +
                  "2: Si(4) and O\"(5) are not in phase 1 of phase.EXP.\n" + numbers_error +
                  "4: Si(7) and O(8) are not in phase 1 of phase.EXP.");
}

TEST(Faults, ReportsTwentyAndCountsTheRest) {
    std::string input = "DIST 1.5,0.01 = C(1) TO C(2)\n";
    std::string expected;
    for (int line = 2; line <= 26; ++line) {
        input += "DIST 1.5,0.01 = C(1) TO C(2,2)\n";
        if (line <= 21)
            expected += atoms_error + std::to_string(line) + ": C(2,2)" + symmetry + "\n";
    }
    expected += "... and 5 more faults.";
    for (auto converter : {output_gsas_constraints, output_topas_constraints}) {
        auto result = test::convert(converter, input);
        EXPECT_EQ(result.error, expected);
        EXPECT_EQ(result.output, test::convert(converter, "DIST 1.5,0.01 = C(1) TO C(2)\n").output);
    }
}

} // namespace
} // namespace fenu
