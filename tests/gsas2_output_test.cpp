#include "conversion.hpp"
#include "gsas2_output.hpp"

#include <gtest/gtest.h>

#include <cstdlib> // std::strtod
#include <sstream> // std::istringstream
#include <string>
#include <vector> // std::vector

namespace fenu {
namespace {

std::vector<std::string> split(const std::string& line, char at) {
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (std::size_t to; (to = line.find(at, from)) != std::string::npos; from = to + 1)
        fields.push_back(line.substr(from, to - from));
    fields.push_back(line.substr(from));
    return fields;
}

// A bond restraint as GSAS-II takes it from a row of the table.
struct bond {
    std::string first, second;
    double distance = 0, esd = 0;
};

// Reads `table` as GSAS-II's import of MOGUL bond restraints does: the header's columns found by
// name, with each line's last field holding its line end; rows of type bond whose classification
// is not "No hits", the fragment split at its space into two atoms.
std::vector<bond> read_back(const std::string& table) {
    std::istringstream lines(table);
    std::string line;
    std::getline(lines, line);
    const std::vector<std::string> header = split(line + "\n", ',');
    auto column = [&](const std::string& name) {
        for (std::size_t i = 0; i < header.size(); ++i)
            if (header[i] == name) return i;
        ADD_FAILURE() << "no column " << name << " in " << line;
        return std::size_t{0};
    };
    const std::size_t type = column("Type"), fragment = column("Fragment"),
                      classification = column("Classification"), mean = column("Mean"),
                      deviation = column("Std. dev.");
    // Where GSAS-II looks when it finds no names.
    EXPECT_EQ(type, 0u);
    EXPECT_EQ(fragment, 2u);
    EXPECT_EQ(classification, 3u);
    EXPECT_EQ(column("Query value"), 5u);
    EXPECT_EQ(mean, 6u);
    EXPECT_EQ(deviation, 7u);
    std::vector<bond> bonds;
    while (std::getline(lines, line)) {
        const std::vector<std::string> fields = split(line + "\n", ',');
        EXPECT_EQ(fields.size(), header.size()) << line;
        if (fields.size() != header.size()) continue;
        EXPECT_EQ(fields[type], "bond");
        EXPECT_NE(fields[classification], "No hits");
        const std::vector<std::string> atoms = split(fields[fragment], ' ');
        EXPECT_EQ(atoms.size(), 2u) << line;
        bonds.push_back({atoms.at(0), atoms.at(1), std::strtod(fields[mean].c_str(), nullptr),
                         std::strtod(fields[deviation].c_str(), nullptr)});
    }
    return bonds;
}

TEST(Gsas2Output, WritesATableThatGsas2ReadsBack) {
    const std::string input = "DIST 1.54,0.01 = C(1) TO C(2)\n"
                              "DIST 1.54,0.01 = C(1) TO C(2)\n"
                              "DIST 1.39,0.02 = c(2) to Co(3A), N(4) TO\n"
                              "CONT O(5)\n";
    auto result = test::convert(output_gsas2_constraints, input);
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.output,
              "Type,Line,Fragment,Classification,Hits,Query value,Mean,Std. dev.,Source\n"
              "bond,1,C1 C2,DIST restraint,1,1.540000,1.540000,0.010000,Crystals\n"
              "bond,2,C1 C2,DIST restraint,1,1.540000,1.540000,0.010000,Crystals\n"
              "bond,3,c2 Co3A,DIST restraint,1,1.390000,1.390000,0.020000,Crystals\n"
              "bond,4,N4 O5,DIST restraint,1,1.390000,1.390000,0.020000,Crystals\n");
    const std::vector<bond> bonds = read_back(result.output);
    ASSERT_EQ(bonds.size(), 4u);
    EXPECT_EQ(bonds[2].first, "c2");
    EXPECT_EQ(bonds[2].second, "Co3A");
    EXPECT_EQ(bonds[3].distance, 1.39);
    EXPECT_EQ(bonds[3].esd, 0.02);
    // With no restraints, the header alone.
    EXPECT_EQ(read_back(test::convert(output_gsas2_constraints, "END\n").output).size(), 0u);
}

TEST(Gsas2Output, RefusesWhatTheTableCannotHold) {
    struct {
        std::string input, output, error;
    } cases[] = {
        // Nothing after the fault is written, also where it could be.
        {"DIST 1.54,0.01 = C(1) TO C(2)\nDIST 1.54,0.01 = C(1) TO C\"(3)\n"
         "DIST 1.54,0.01 = C(1) TO C(4)\n",
         "bond,1,C1 C2,DIST restraint,1,1.540000,1.540000,0.010000,Crystals\n",
         "Error reading atom labels on line 2."},
        // An atom in another cell is named by exp alone; any other operator by none.
        {"DIST 1.54,0.01 = C(1) TO C(2,1,1,1,0,0)\n", "",
         "Error reading atoms on line 1: C(2,1,1,1,0,0) lies in another cell, which only the exp "
         "form can name; convert to exp, or remove the line or make it a REM line."},
        {"DIST 1.54,0.01 = C(1) TO C(2,2,1,0,0,0)\n", "",
         "Error reading atoms on line 1: C(2,2,1,0,0,0) has a symmetry operator, which GSAS and "
         "TOPAS cannot name; remove the line or make it a REM line."},
    };
    const std::string header =
        "Type,Line,Fragment,Classification,Hits,Query value,Mean,Std. dev.,Source\n";
    for (const auto& c : cases) {
        auto result = test::convert(output_gsas2_constraints, c.input);
        EXPECT_EQ(result.output, header + c.output) << c.input;
        EXPECT_EQ(result.error, c.error) << c.input;
    }
}

} // namespace
} // namespace fenu
