#include "error.hpp"
#include "gsas_experiment.hpp"

#include <gtest/gtest.h>

#include <map>     // std::map
#include <sstream> // std::istringstream
#include <string>

namespace fenu {
namespace {

// An atom record of phase `phase`, in its 80 columns: the type, the coordinates and the
// occupancy, and the label from column 63.
std::string atom(int phase, const std::string& number, const std::string& label,
                 const std::string& end = "\n") {
    std::string record = "CRS" + std::to_string(phase) + "  AT" + number + "A";
    record += "C         " + std::string("  0.100000  0.200000  0.300000  1.000000");
    record += label;
    return record + std::string(80 - record.size(), ' ') + end;
}

struct read_result {
    std::map<std::string, int> numbers; // by label key
    int phase = 0;
    std::string error;
};

read_result read(const std::string& text, int phase = 0) {
    std::istringstream in(text);
    read_result result;
    try {
        gsas_atom_list list = read_gsas_atom_list(in, "phase.EXP", phase);
        result.numbers.insert(list.number_of.begin(), list.number_of.end());
        result.phase = list.phase;
    } catch (const error& e) {
        result.error = e.what();
    }
    return result;
}

TEST(GsasExperiment, ReadsThePhasesAtomsByLabel) {
    const std::string other_records = "     DESCR    a title\n"
                                      "CRS1  ABC    5.1820    10.2410     7.4560\n"
                                      "CRS1  AT  1B  0.025000\n"; // an atom's second record
    const std::string phase_1 = atom(1, "  1", "Co1") + other_records + atom(1, " 12", "o(12)") +
                                atom(1, "100", "  H5A   ");
    struct {
        std::string text;
        int phase;
        std::map<std::string, int> numbers;
        int phase_taken;
    } cases[] = {
        {phase_1, 0, {{"CO1", 1}, {"O12", 12}, {"H5A", 100}}, 1},
        {phase_1, 1, {{"CO1", 1}, {"O12", 12}, {"H5A", 100}}, 1},
        // The phase named, of several; every line end, and none at the last record.
        {atom(1, "  1", "C1", "\r\n") + atom(2, "  7", "C1", "\r") + atom(2, "  8", "N1", ""),
         2,
         {{"C1", 7}, {"N1", 8}},
         2},
        {atom(1, "  3", "C1") + atom(2, "  4", "C1"), 1, {{"C1", 3}}, 1},
        // Columns past the 80th are no part of the record; an atom without a label is kept
        // out, as no restraint can name it.
        {atom(3, "  2", "C2", std::string(100000, 'x') + "\n") + atom(3, "  5", ""),
         0,
         {{"C2", 2}},
         3},
        // A record cut short after its label, and one too short to be an atom's.
        {atom(1, "  9", "S1").substr(0, 65) + "\nCRS1  AT  9\n", 0, {{"S1", 9}}, 1},
    };
    for (const auto& c : cases) {
        read_result result = read(c.text, c.phase);
        EXPECT_EQ(result.error, "") << c.text.substr(0, 200);
        EXPECT_EQ(result.numbers, c.numbers) << c.text.substr(0, 200);
        EXPECT_EQ(result.phase, c.phase_taken) << c.text.substr(0, 200);
    }
}

TEST(GsasExperiment, RefusesAFileThatNumbersNoAtomsOrAtomsAlike) {
    const std::string on_line = "Error reading phase.EXP on line 2: ";
    struct {
        std::string text;
        int phase;
        std::string error;
    } cases[] = {
        {"", 0, "Error reading phase.EXP: it holds no atoms of any phase."},
        {"CRS1  ABC    5.1820\n", 0, "Error reading phase.EXP: it holds no atoms of any phase."},
        {atom(1, "  1", "C1"), 2, "Error reading phase.EXP: it holds no atoms of phase 2."},
        {atom(1, "  1", "C1") + atom(3, "  1", "C1") + atom(2, "  1", "C1"), 0,
         "Error reading phase.EXP: it holds atoms of phases 1, 2 and 3; name one after it, as "
         "in gsas phase.EXP 1."},
        {atom(1, "  1", "C1") + atom(1, " x1", "C2"), 0,
         on_line + "the atom number \"x1\" is no number from 1 to 999."},
        {atom(1, "  1", "C1", "\r\n") + atom(1, " x1", "C2", "\r\n"), 0,
         on_line + "the atom number \"x1\" is no number from 1 to 999."},
        {atom(1, "  1", "C1") + atom(1, "  0", "C2"), 0,
         on_line + "the atom number \"0\" is no number from 1 to 999."},
        {atom(1, "  1", "C1") + atom(1, "   ", "C2"), 0,
         on_line + "the atom number \"\" is no number from 1 to 999."},
        {atom(1, "  1", "C(1)") + atom(1, "  2", "c1"), 0,
         on_line + "the atom c1 has the label of the atom on line 1, and the restraints name "
                   "atoms by label."},
        {atom(1, "  1", "C1") + atom(1, "  1", "C2"), 0,
         on_line + "the atom C2 has the number 1 of the atom on line 1."},
        // Faults in a phase not taken are not this conversion's.
        {atom(1, "  1", "C1") + atom(2, " x1", "C1") + atom(2, "  1", "C1"), 1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read(c.text, c.phase).error, c.error) << c.text.substr(0, 200);
}

} // namespace
} // namespace fenu
