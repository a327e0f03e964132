// SPDX-License-Identifier: MIT
// Tests of the GSAS-II table, read back as GSAS-II reads it.
#include "conversion.hpp"
#include "gsas2_output.hpp"

#include <gtest/gtest.h>

#include "atom_list.hpp"

#include <cmath>   // std::fabs, std::nextafter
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

// A restraint as GSAS-II takes it from a row of the table.
struct table_restraint {
    std::vector<std::string> atoms;
    double value = 0, esd = 0;
};

// Reads `table` as GSAS-II's import of MOGUL restraints does: the header's columns found by
// name, with each line's last field holding its line end; rows of `type` ("bond" or "angle")
// whose classification is not "No hits", the fragment split at its spaces into `atoms` atoms.
std::vector<table_restraint> read_rows(const std::string& table, const std::string& type,
                                       std::size_t atoms) {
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
    const std::size_t kind = column("Type"), fragment = column("Fragment"),
                      classification = column("Classification"), mean = column("Mean"),
                      deviation = column("Std. dev.");
    // Where GSAS-II looks when it finds no names.
    EXPECT_EQ(kind, 0u);
    EXPECT_EQ(fragment, 2u);
    EXPECT_EQ(classification, 3u);
    EXPECT_EQ(column("Query value"), 5u);
    EXPECT_EQ(mean, 6u);
    EXPECT_EQ(deviation, 7u);
    std::vector<table_restraint> rows;
    while (std::getline(lines, line)) {
        const std::vector<std::string> fields = split(line + "\n", ',');
        EXPECT_EQ(fields.size(), header.size()) << line;
        if (fields.size() != header.size()) continue;
        EXPECT_TRUE(fields[kind] == "bond" || fields[kind] == "angle") << line;
        if (fields[kind] != type) continue;
        EXPECT_NE(fields[classification], "No hits");
        const std::vector<std::string> names = split(fields[fragment], ' ');
        EXPECT_EQ(names.size(), atoms) << line;
        rows.push_back({names, std::strtod(fields[mean].c_str(), nullptr),
                        std::strtod(fields[deviation].c_str(), nullptr)});
    }
    return rows;
}

// A bond restraint as GSAS-II takes it from a row of the table.
struct bond {
    std::string first, second;
    double distance = 0, esd = 0;
};

std::vector<bond> read_back(const std::string& table) {
    std::vector<bond> bonds;
    for (const table_restraint& row : read_rows(table, "bond", 2))
        if (row.atoms.size() == 2)
            bonds.push_back({row.atoms[0], row.atoms[1], row.value, row.esd});
    return bonds;
}

TEST(Gsas2Output, WritesATableThatGsas2ReadsBack) {
    const std::string input = "DIST 1.54,0.01 = C(1) TO C(2)\n"
                              "DIST 1.39,0.02 = c(2) to Co(3A), N(4) TO\n"
                              "CONT O(5)\n"
                              "DIST 1.2345678,0.0123456789 = C(1) TO C(2)\n";
    auto result = test::convert(output_gsas2_constraints, input);
    EXPECT_EQ(result.error, "");
    // Each number exactly as read, in the fewest digits.
    EXPECT_EQ(result.output,
              "Type,Line,Fragment,Classification,Hits,Query value,Mean,Std. dev.,Source\n"
              "bond,1,C1 C2,DIST restraint,1,1.54,1.54,0.01,Crystals\n"
              "bond,2,c2 Co3A,DIST restraint,1,1.39,1.39,0.02,Crystals\n"
              "bond,3,N4 O5,DIST restraint,1,1.39,1.39,0.02,Crystals\n"
              "bond,4,C1 C2,DIST restraint,1,1.2345678,1.2345678,0.0123456789,Crystals\n");
    const std::vector<bond> bonds = read_back(result.output);
    ASSERT_EQ(bonds.size(), 4u);
    EXPECT_EQ(bonds[1].first, "c2");
    EXPECT_EQ(bonds[1].second, "Co3A");
    EXPECT_EQ(bonds[2].distance, 1.39);
    EXPECT_EQ(bonds[2].esd, 0.02);
    EXPECT_EQ(bonds[3].distance, 1.2345678);
    EXPECT_EQ(bonds[3].esd, 0.0123456789);
    // With no restraints, the header alone.
    EXPECT_EQ(read_back(test::convert(output_gsas2_constraints, "END\n").output).size(), 0u);
}

// The weight 1/esd**2 as Python computes it, each step rounded to a double, as x87 arithmetic
// does not by itself.
double python_weight(double esd) {
    volatile double square = esd * esd;
    volatile double weight = 1 / square;
    return weight;
}

double product(int n, double weight) {
    volatile double result = n * weight;
    return result;
}

// GSAS-II takes an identical restraint once: n of them are one row of n times the weight.
TEST(Gsas2Output, GivesARepeatedRestraintItsWeight) {
    for (const char* esd : {"0.01", "0.02", "0.005", "0.015", "0.0123456789", "0.1", "0.25"})
        for (int n = 1; n <= 7; ++n) {
            std::string input;
            for (int i = 0; i < n; ++i) {
                input += "DIST 2.05," + std::string(esd) + " = Co(1) TO O(1)\n";
                // Others between: another distance, the atoms the other way round.
                input += "DIST 2.06," + std::string(esd) + " = Co(1) TO O(1)\n";
                if (i == 0) input += "DIST 2.05," + std::string(esd) + " = O(1) TO Co(1)\n";
            }
            auto result = test::convert(output_gsas2_constraints, input);
            const std::vector<bond> bonds = read_back(result.output);
            ASSERT_EQ(bonds.size(), 3u) << esd << " " << n;
            const double single = python_weight(std::strtod(esd, nullptr));
            for (std::size_t row : {0u, 1u}) {
                const double weight = python_weight(bonds[row].esd);
                // To double precision: within a unit of the last place of the weight.
                const double wanted = product(n, single);
                EXPECT_LE(std::fabs(weight - wanted), std::nextafter(wanted, 1e300) - wanted)
                    << esd << " " << n << ": " << weight << " for " << wanted;
            }
            EXPECT_EQ(bonds[2].first, "O1");
            EXPECT_EQ(bonds[2].esd, std::strtod(esd, nullptr));
        }
    // The weight GSAS-II's own arithmetic gave a row of 0.02 twice, to the last place.
    auto twice = test::convert(output_gsas2_constraints,
                               "DIST 1.5,0.02 = C(1) TO C(2)\nDIST 1.5,0.02 = C(1) TO C(2)\n");
    EXPECT_EQ(twice.output.substr(twice.output.find('\n') + 1),
              "bond,1,C1 C2,DIST restraint,1,1.5,1.5,0.01414213562373095,Crystals\n");
    const double esd = read_back(twice.output).at(0).esd;
    EXPECT_EQ(python_weight(esd), product(2, python_weight(0.02)));
}

// With the file of the phase that GSAS-II imports, each label as the phase spells it.
TEST(Gsas2Output, WritesTheLabelsOfThePhase) {
    atom_list atoms;
    atoms.file_name = "zinc.cif";
    atoms.place = "data block zinc of zinc.cif";
    for (const char* label : {"Zn1", "O(1)", "O2", "C3\x7f"})
        add_atom(atoms, {static_cast<int>(atoms.atoms.size()) + 1, label});
    const auto by_list = [&](std::istream& in, std::ostream& out) {
        return output_gsas2_by_atom_list(in, out, atoms);
    };
    struct {
        std::string input, rows, error;
    } cases[] = {
        {"DIST 1.95,0.01 = ZN(1) TO O(1)\nDIST 1.96,0.01 = zn(1) TO o(2)\n",
         "bond,1,Zn1 O(1),DIST restraint,1,1.95,1.95,0.01,Crystals\n"
         "bond,2,Zn1 O2,DIST restraint,1,1.96,1.96,0.01,Crystals\n",
         ""},
        {"DIST 1.95,0.01 = Zn(1) TO O(1)\nDIST 1.95,0.01 = Zn(2) TO O(3)\n",
         "bond,1,Zn1 O(1),DIST restraint,1,1.95,1.95,0.01,Crystals\n",
         "Error reading atom labels on line 2: Zn(2) and O(3) are not in data block zinc of "
         "zinc.cif."},
        // A control character would break GSAS-II's row.
        {"DIST 1.95,0.01 = Zn(1) TO C(3\x7f)\n", "",
         "Error reading atom labels on line 1: the label C3\\x7F of C(3\\x7F) in data block zinc "
         "of zinc.cif holds a character that GSAS-II's table cannot hold."},
    };
    const std::string header =
        "Type,Line,Fragment,Classification,Hits,Query value,Mean,Std. dev.,Source\n";
    for (const auto& c : cases) {
        auto result = test::convert(by_list, c.input);
        EXPECT_EQ(result.error, c.error) << c.input;
        EXPECT_EQ(result.output, header + c.rows) << c.input;
    }
}

TEST(Gsas2Output, RefusesWhatTheTableCannotHold) {
    struct {
        std::string input, output, error;
    } cases[] = {
        // Nothing after the fault is written, also where it could be.
        {"DIST 1.54,0.01 = C(1) TO C(2)\nDIST 1.54,0.01 = C(1) TO C\"(3)\n"
         "DIST 1.54,0.01 = C(1) TO C(4)\n",
         "bond,1,C1 C2,DIST restraint,1,1.54,1.54,0.01,Crystals\n",
         "Error reading atom labels on line 2."},
        // A control character, which would break GSAS-II's row, as typed.
        {"DIST 1.54,0.01 = C(1) TO C(2\x01)\n", "", "Error reading atom labels on line 1."},
        {"DIST 1.54,0.01 = C\x7f(1) TO C(2)\n", "", "Error reading atom labels on line 1."},
        // An atom in another cell, or with another operator, is named by exp alone.
        {"DIST 1.54,0.01 = C(1) TO C(2,1,1,1,0,0)\n", "",
         "Error reading atoms on line 1: C(2,1,1,1,0,0) lies in another cell, which only the exp "
         "form can name; convert to exp, or remove the line or make it a REM line."},
        {"DIST 1.54,0.01 = C(1) TO C(2,2,1,0,0,0)\n", "",
         "Error reading atoms on line 1: C(2,2,1,0,0,0) has a symmetry operator, which only the "
         "exp form can name; convert to exp, or remove the line or make it a REM line."},
    };
    const std::string header =
        "Type,Line,Fragment,Classification,Hits,Query value,Mean,Std. dev.,Source\n";
    for (const auto& c : cases) {
        auto result = test::convert(output_gsas2_constraints, c.input);
        EXPECT_EQ(result.output, header + c.output) << c.input;
        EXPECT_EQ(result.error, c.error) << c.input;
    }
}

// Angles are rows of type angle, the three labels of the phase with the one at the angle
// between, read back by GSAS-II's import of MOGUL angles; repeats are one row of their weight, as
// for bonds. Without the phase's file an angle is refused: GSAS-II stops at a label it lacks.
TEST(Gsas2Output, WritesAnglesByThePhasesLabels) {
    atom_list atoms;
    atoms.file_name = "zinc.cif";
    atoms.place = "data block zinc of zinc.cif";
    for (const char* label : {"Zn1", "O(1)", "O2", "C3"})
        add_atom(atoms, {static_cast<int>(atoms.atoms.size()) + 1, label});
    const auto by_list = [&](std::istream& in, std::ostream& out) {
        return output_gsas2_by_atom_list(in, out, atoms);
    };
    const std::string input =
        "ANGLE 109.5,1.0 = O(1) TO Zn(1) TO O(2)\n"
        "DIST 1.95,0.01 = Zn(1) TO O(1)\n"
        "ANGLE 109.5,1 = o(1) TO zn(1) TO\nCONT O(2), O(2) TO ZN(1) TO O(1)\n";
    auto result = test::convert(by_list, input);
    EXPECT_EQ(result.error, "");
    // The merged row's esd is checked by its weight below: x87 arithmetic may find the
    // neighbouring double of the same weight.
    const std::string rows = result.output.substr(result.output.find('\n') + 1);
    const std::string merged = "angle,1,O(1) Zn1 O2,ANGLE restraint,1,109.5,109.5,";
    EXPECT_EQ(rows.substr(0, merged.size()), merged);
    EXPECT_EQ(rows.substr(rows.find(",Crystals\n")),
              ",Crystals\n"
              "bond,2,Zn1 O(1),DIST restraint,1,1.95,1.95,0.01,Crystals\n"
              "angle,4,O2 Zn1 O(1),ANGLE restraint,1,109.5,109.5,1,Crystals\n");
    const std::vector<table_restraint> angles = read_rows(result.output, "angle", 3);
    ASSERT_EQ(angles.size(), 2u);
    EXPECT_EQ(angles[0].atoms, (std::vector<std::string>{"O(1)", "Zn1", "O2"}));
    EXPECT_EQ(angles[0].value, 109.5);
    EXPECT_DOUBLE_EQ(python_weight(angles[0].esd), 2.0);
    EXPECT_EQ(read_back(result.output).size(), 1u);
    const struct {
        std::string input, error;
    } faults[] = {
        {"ANGLE 109.5,1 = O(1) TO Zn(1) TO O(1)\n",
         "Error reading atom labels on line 1: O(1) and O(1) are one atom, number 2 of data block "
         "zinc of zinc.cif, and an angle has three."},
        {"ANGLE 109.5,1 = O(1) TO Zn(2) TO O(3)\n",
         "Error reading atom labels on line 1: Zn(2) and O(3) are not in data block zinc of "
         "zinc.cif."},
    };
    for (const auto& c : faults)
        EXPECT_EQ(test::convert(by_list, c.input).error, c.error) << c.input;
    EXPECT_EQ(
        test::convert(output_gsas2_constraints, "ANGLE 109.5,1 = O(1) TO Zn(1) TO O(2)\n").error,
        "Error reading atom labels on line 1: GSAS-II stops at an angle whose labels its phase "
        "does not hold; name the phase's file after gsas2 (gsas2 phase.EXP, or its CIF), so "
        "that the phase's own labels are written.");
}

} // namespace
} // namespace fenu
