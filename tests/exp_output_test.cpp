// SPDX-License-Identifier: MIT
// Tests of the exp form: the copy of the experiment file and its restraint records.
#include "error.hpp"
#include "exp_output.hpp"
#include "gsas_experiment.hpp"

#include <gtest/gtest.h>

#include <cstdio>   // std::snprintf
#include <iterator> // std::begin, std::end
#include <sstream>  // std::istringstream, std::ostringstream
#include <string>
#include <type_traits> // std::remove_reference_t
#include <utility>     // std::pair
#include <vector>      // std::vector

namespace fenu {
namespace {

using records = std::vector<std::string>;

// Records of PBSO4N.EXP, as GSAS wrote them, in the order of their keys: its one histogram, a
// powder pattern, and its phase of five atoms.
const records pbso4 = {
    "     VERSION    6",
    "      DESCR   Lead sulfate - neutron RRRR",
    " EXPR  HTYP1  PNC",
    " EXPR  NHST     1",
    " EXPR NPHAS     1    0    0    0    0    0    0    0    0",
    "CRS1   NATOM    5",
    "CRS1  AT  1A  PB         .187433   .250000   .167074  1.000000PB1        4 000",
    "CRS1  AT  1B   .022996                                                    I XU",
    "CRS1  AT  2A  S          .066682   .250000   .684283  1.000000S2         4 000",
    "CRS1  AT  3A  O         -.092399   .250000   .595187  1.000000O3         4 000",
    "CRS1  AT  4A  O          .193982   .250000   .543155  1.000000O4         4 000",
    "CRS1  AT  5A  O          .081047   .026986   .808873  1.000000O5         8 000",
    "HST  1  HNAM  10.0    0.05    155.9   CPD RRRR   PbSO4 1.909A neutron data   8.8",
    "ZZZZZZZZZZZZ  Last EXP file record",
};

// The records that a new restraint histogram, number 2, adds to them.
const records histogram_2 = {
    "HST  2  HNAM  Bond distance restraints",
    "HST  2 FACTR    1.00000",
};

std::string text_of(const records& lines, const std::string& line_end = "\r\n") {
    std::string text;
    for (std::string line : lines) {
        line.resize(80, ' ');
        text += line + line_end;
    }
    return text;
}

struct result {
    records output; // each record without its 80-column padding
    std::string error;
};

result convert(const std::string& restraints, const std::string& experiment_file) {
    std::istringstream file(experiment_file);
    gsas_experiment experiment;
    result r;
    try {
        experiment = read_gsas_experiment(file, "PBSO4N.EXP", 0, "exp", true);
    } catch (const error& e) {
        r.error = e.what();
        return r;
    }
    std::istringstream in(restraints);
    std::ostringstream out;
    try {
        output_exp_constraints(in, out, experiment);
    } catch (const error& e) {
        r.error = e.what();
    }
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);) {
        // 80 columns and CR LF, as GSAS writes a record.
        EXPECT_EQ(line.size(), 81u) << line;
        EXPECT_EQ(line.back(), '\r') << line;
        line.pop_back();
        line.erase(line.find_last_not_of(' ') + 1);
        r.output.push_back(line);
    }
    return r;
}

// `lines` with `more` put before the record with key `before`.
records with(records lines, const std::string& before, const records& more) {
    for (auto at = lines.begin(); at != lines.end(); ++at)
        if (at->compare(0, before.size(), before) == 0) {
            lines.insert(at, more.begin(), more.end());
            return lines;
        }
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

TEST(ExpOutput, AddsARestraintHistogramToTheFileInEachForm) {
    records expected = pbso4;
    expected[2] = " EXPR  HTYP1  PNC  RSN";
    expected[3] = " EXPR  NHST     2";
    expected = with(expected, "ZZZZ", histogram_2);
    expected = with(expected, "ZZZZ",
                    {"HST  2 NBNDS    4", "HST  2BD0001  1    2    3  1  0  0  0  0 1.475 0.005",
                     "HST  2BD0002  1    2    3  1  0  0  0  0 1.475 0.005",
                     "HST  2BD0003  1    3    5  1  0  1  0 -11.42530.0015",
                     "HST  2BD0004  1    5    4  1  0 -1 -1 -1 2.300 0.100"});
    // The same restraint twice is two records, as Crystals applies it twice; one atom in
    // another cell, and both.
    const std::string restraints = "DIST 1.475,0.005 = S(2) TO O(3)\n"
                                   "DIST 1.475,0.005 = S(2) TO O(3)\n"
                                   "REM across the cell\n"
                                   "DIST 1.4253,0.0015 = O(3) TO O(5,1,1,1,0,-1)\n"
                                   "DIST 2.3,0.1 = O(5,1,1,1,1,1) TO O(4)\n";
    // Written in key order whatever the order read, with its records as they stood.
    records shuffled = pbso4;
    std::swap(shuffled[5], shuffled[12]);
    for (const std::string& file :
         {text_of(pbso4), text_of(pbso4, "\n"), text_of(pbso4, ""), text_of(shuffled)}) {
        result r = convert(restraints, file);
        EXPECT_EQ(r.error, "");
        EXPECT_EQ(r.output, expected);
    }
}

TEST(ExpOutput, AddsToTheRestraintHistogramThatTheFileHolds) {
    const records histogram = {"HST  2  HNAM  Bond distance restraints", "HST  2 FACTR    1.00000",
                               "HST  2 NBNDS    2",
                               "HST  2BD0001  1    2    3  1  0  0  0  0 1.475 0.005",
                               "HST  2BD0002  1    2    4  1  0  0  0  0 1.475 0.005"};
    records file = with(pbso4, "ZZZZ", histogram);
    file[2] = " EXPR  HTYP1  PNC  RSN";
    file[3] = " EXPR  NHST     2";
    // S2-O3 is there already, once: its first restraint adds nothing, its second one record.
    records expected = file;
    for (std::string& record : expected)
        if (record.rfind("HST  2 NBNDS", 0) == 0) record = "HST  2 NBNDS    4";
    expected = with(expected, "ZZZZ",
                    {"HST  2BD0003  1    2    3  1  0  0  0  0 1.475 0.005",
                     "HST  2BD0004  1    2    5  1  0  0  0  0 1.500 0.010"});
    result r = convert("DIST 1.475,0.005 = S(2) TO O(3)\nDIST 1.475,0.005 = S(2) TO O(3)\n"
                       "DIST 1.5,0.01 = S(2) TO O(5)\n",
                       text_of(file));
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.output, expected);
    // Converting again onto the output adds nothing.
    result again = convert("DIST 1.475,0.005 = S(2) TO O(3)\nDIST 1.475,0.005 = S(2) TO O(3)\n"
                           "DIST 1.5,0.01 = S(2) TO O(5)\n",
                           text_of(r.output));
    EXPECT_EQ(again.error, "");
    EXPECT_EQ(again.output, expected);
}

TEST(ExpOutput, WritesNumbersInSixColumnsAsGsasReadsThem) {
    struct {
        const char* numbers;
        const char* fields; // the distance's and the tolerance's columns, or the error
    } cases[] = {
        {"1.475,0.005", " 1.475 0.005"},
        {"1.5,.01", " 1.500 0.010"},
        {"1.4253,0.0015", "1.42530.0015"},
        {"123.45,0.00015", "123.45.00015"},
        {"1234.5,1", "1234.5 1.000"},
        // By value, not by the digits typed.
        {"1.50000000,0.0100", " 1.500 0.010"},
        {"0x1p3,1.5e-2", " 8.000 0.015"},
        {"1.000001,0.01",
         "Error reading distance and tolerance on line 1: the distance 1.000001 does not fit the "
         "six columns of a GSAS restraint record exactly; round it to fewer digits."},
        {"1.5,0.0000015",
         "Error reading distance and tolerance on line 1: the tolerance 1.5e-06 does not fit the "
         "six columns of a GSAS restraint record exactly; round it to fewer digits."},
        {"12345.6,0.01",
         "Error reading distance and tolerance on line 1: the distance 12345.6 does not fit the "
         "six columns of a GSAS restraint record exactly; round it to fewer digits."},
        {"0.30000000000000004,0.01",
         "Error reading distance and tolerance on line 1: the distance 0.30000000000000004 does "
         "not fit the six columns of a GSAS restraint record exactly; round it to fewer digits."},
    };
    for (const auto& c : cases) {
        result r = convert("DIST " + std::string(c.numbers) + " = S(2) TO O(3)\n", text_of(pbso4));
        if (r.error.empty()) {
            EXPECT_EQ(r.output.at(r.output.size() - 2),
                      "HST  2BD0001  1    2    3  1  0  0  0  0" + std::string(c.fields))
                << c.numbers;
        } else {
            EXPECT_EQ(r.error, c.fields) << c.numbers;
        }
    }
    // Numbers that do not fit are one fault of their directive, on its line, whatever its pairs.
    result r = convert("DIST 1.23456,0.01 = O(3) TO S(2), O(4) TO S(2),\nCONT O(5) TO S(2)\n"
                       "DIST 1.5,0.01 = O(6) TO S(2)\n",
                       text_of(pbso4));
    EXPECT_EQ(r.error, "Error reading distance and tolerance on line 1: the distance 1.23456 does "
                       "not fit the six columns of a GSAS restraint record exactly; round it to "
                       "fewer digits.\nError reading atom numbers on line 3: O(6) is not in phase "
                       "1 of PBSO4N.EXP.");
}

// Each translation stays with its own atom: the first atom's, the second's, one on a CONT line,
// and one of an atom of two lines before.
TEST(ExpOutput, TakesEachAtomsCell) {
    result r = convert("DIST 1.5,0.01 = O(3,1,1,-2,0,0) TO S(2), O(4) TO O(5, 1, 1, 0, 0, 12)\n"
                       "DIST 1.5,0.01 = S(2) TO\nCONT O(5,1,1,1,0,1)\n"
                       "DIST 1.5,0.01 = O(3,1,1,1,1,1)\n\nCONT TO O(4)\n",
                       text_of(pbso4));
    EXPECT_EQ(r.error, "");
    const records restraints(r.output.end() - 5, r.output.end() - 1);
    EXPECT_EQ(restraints, (records{"HST  2BD0001  1    3    2  1  0  2  0  0 1.500 0.010",
                                   "HST  2BD0002  1    4    5  1  0  0  0 12 1.500 0.010",
                                   "HST  2BD0003  1    2    5  1  0  1  0  1 1.500 0.010",
                                   "HST  2BD0004  1    3    4  1  0 -1 -1 -1 1.500 0.010"}));
    // A translation is a whole number of one or two digits, with a minus sign or none; any other
    // is refused, never read as a cell.
    for (const std::string translation : {"x", "1a", "a1", "+1", "100", "-", "1.0", "--1"}) {
        const std::string atom = "O(3,1,1," + translation + ",0,0)";
        r = convert("DIST 1.5,0.01 = S(2) TO " + atom + "\n", text_of(pbso4));
        EXPECT_EQ(r.error, "Error reading atoms on line 1: " + atom +
                               " has a symmetry operator that cannot be read: Crystals writes "
                               "C(1,S,L,TX,TY,TZ), with S and L whole numbers and the cells from "
                               "-99 to 99.");
    }
}

TEST(ExpOutput, RefusesWhatTheRecordsCannotHold) {
    // A fault writes no copy at all: a copy that lacks restraints would pass for a whole one.
    result r = convert("DIST 1.475,0.005 = S(2) TO O(3)\nDIST 1.5,0.01 = S(2) TO O(6)\n"
                       "DIST 1.5,0.01 = S(2) TO O(4)\n",
                       text_of(pbso4));
    EXPECT_EQ(r.error, "Error reading atom numbers on line 2: O(6) is not in phase 1 of "
                       "PBSO4N.EXP.");
    EXPECT_EQ(r.output, records{});
    // An operator is read by the input's symmetry, which a file may lack.
    r = convert("DIST 1.475,0.005 = S(2) TO O(3,2,1,0,0,0)\n", text_of(pbso4));
    EXPECT_EQ(r.error, "Error reading atoms on line 1: O(3,2,1,0,0,0) has a symmetry operator, "
                       "and the input gives no symmetry to read it by: put the structure's "
                       "\\SPACEGROUP or \\LIST 2 before \\LIST 16.");
    // An atom is restrained to another copy of itself, not to itself.
    r = convert("DIST 1.475,0.005 = S(2) TO S(2)\n", text_of(pbso4));
    EXPECT_EQ(r.error, "Error reading atom numbers on line 1: S(2) and S(2) are one atom, number 2 "
                       "of phase 1 of PBSO4N.EXP.");
    r = convert("DIST 4.475,0.005 = S(2) TO S(2,1,1,1,0,0)\n", text_of(pbso4));
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.output.at(r.output.size() - 2),
              "HST  2BD0001  1    2    2  1  0  1  0  0 4.475 0.005");
    // 99 histograms, none of restraints: no room for one; more than 99, no experiment file.
    for (const auto& [count, error] :
         {std::pair{"   99", "Error reading PBSO4N.EXP: it holds 99 histograms, the most that "
                             "GSAS numbers, and none of restraints to add these to."},
          std::pair{"99999", "Error reading PBSO4N.EXP: its EXPR  NHST record counts 99999 "
                             "histograms, and GSAS numbers no more than 99."},
          std::pair{"   x1", "Error reading PBSO4N.EXP: its EXPR  NHST record holds no number."}}) {
        records file = pbso4;
        file[3] = std::string(" EXPR  NHST ") + count;
        r = convert("DIST 1.475,0.005 = S(2) TO O(3)\n", text_of(file));
        EXPECT_EQ(r.error, error);
        EXPECT_EQ(r.output, records{});
    }
    // Histogram 13 is the first of the second HTYP record, which is made for it.
    records twelve = pbso4;
    twelve[3] = " EXPR  NHST    12";
    r = convert("DIST 1.475,0.005 = S(2) TO O(3)\n", text_of(twelve));
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.output.at(3), " EXPR  HTYP2  RSN");
    EXPECT_EQ(r.output.at(4), " EXPR  NHST    13");
}

// A bond restraint record, as GSAS writes one, of histogram 2.
std::string bond_record(int number, const char* fields) {
    char key[16];
    std::snprintf(key, sizeof key, "HST  2BD%04X", number);
    return key + std::string(fields);
}

// `pbso4` with a restraint histogram 2 that holds `held` and counts `counted` of them.
records with_histogram(const records& held, int counted) {
    records file = pbso4;
    file[2] = " EXPR  HTYP1  PNC  RSN";
    file[3] = " EXPR  NHST     2";
    records histogram = {"HST  2  HNAM  Bond distance restraints", "HST  2 FACTR    2.00000",
                         "HST  2 NBNDS" + std::string(5 - std::to_string(counted).size(), ' ') +
                             std::to_string(counted)};
    histogram.insert(histogram.end(), held.begin(), held.end());
    return with(file, "ZZZZ", histogram);
}

TEST(ExpOutput, RefusesACellOrARestraintNumberPastItsColumns) {
    // Three columns hold a cell from -99 to 999 away: the two atoms' translations, -99 to 99
    // each, lie up to 198 apart either way.
    result r = convert("DIST 1.5,0.01 = S(2,1,1,-99,0,0) TO O(3,1,1,99,0,0)\n"
                       "DIST 1.5,0.01 = S(2,1,1,50,0,0) TO O(3,1,1,-49,0,0)\n",
                       text_of(pbso4));
    EXPECT_EQ(r.error, "");
    const records written(r.output.end() - 3, r.output.end() - 1);
    EXPECT_EQ(written, (records{"HST  2BD0001  1    2    3  1  0198  0  0 1.500 0.010",
                                "HST  2BD0002  1    2    3  1  0-99  0  0 1.500 0.010"}));
    r = convert("DIST 1.5,0.01 = S(2,1,1,50,0,0) TO O(3,1,1,-50,0,0)\n", text_of(pbso4));
    EXPECT_EQ(r.error, "Error reading atoms on line 1: the second atom's cell lies -100 cells "
                       "from the first's, more than GSAS's three columns hold.");
    // A restraint is numbered in four hexadecimal digits: the one after FFFF is refused, counted
    // after the restraints that the file holds and keeps. One it holds already is no new one.
    records held;
    for (int n = 1; n <= 0xFFFE; ++n) {
        char fields[64];
        std::snprintf(fields, sizeof fields, "  1    4    5  1  0%3d%3d%3d 3.000 0.100", n % 40,
                      n / 40 % 40, n / 1600);
        held.push_back(bond_record(n, fields));
    }
    const records file = with_histogram(held, 0xFFFE);
    r = convert("DIST 1.5,0.01 = S(2) TO O(3)\nDIST 3.0,0.1 = O(4,1,1,1,0,0) TO O(5,1,1,2,0,0)\n"
                "DIST 1.5,0.01 = S(2) TO O(4)\n",
                text_of(file));
    EXPECT_EQ(r.error, "Error reading atoms on line 3: it is restraint 65536 of the restraint "
                       "histogram, and GSAS numbers no more than 65535.");
    EXPECT_EQ(r.output, records{});
    r = convert("DIST 3.0,0.1 = O(5,1,1,1,0,0) TO O(4)\nDIST 1.5,0.01 = S(2) TO O(3)\n",
                text_of(file));
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.output.at(r.output.size() - 2),
              "HST  2BDFFFF  1    2    3  1  0  0  0  0 1.500 0.010");
}

// After a conversion, each bond that the restraints name carries exactly their restraints on
// it, and every other restraint of the file stays; a second conversion changes nothing.
TEST(ExpOutput, GivesEachBondTheRestraintsOfTheInput) {
    const std::string s2_o3 = "  1    2    3  1  0  0  0  0 1.475 0.005";
    struct {
        const char* name;
        records held;       // the file's bond records
        int counted;        // its NBNDS
        std::string input;  // the restraints
        records restraints; // the copy's bond records, numbered from 1, and NBNDS
    } cases[] = {
        {"a bond converted again with another distance",
         {bond_record(1, "  1    2    3  1  0  0  0  0 1.520 0.010")},
         1,
         "DIST 1.53,0.01 = S(2) TO O(3)\n",
         {"  1    2    3  1  0  0  0  0 1.530 0.010"}},
        {"the same bond named the other way round, its cell from the other atom",
         {bond_record(1, "  1    2    3  1  0  1  0  0 1.475 0.005"),
          bond_record(2, "  1    2    3  1  0  1  0  0 1.475 0.005")},
         2,
         "DIST 1.475,0.005 = O(3,1,1,2,0,0) TO S(2,1,1,1,0,0)\n",
         {"  1    2    3  1  0  1  0  0 1.475 0.005"}},
        {"a restraint held twice and named twice, among others",
         {bond_record(1, s2_o3.c_str()), bond_record(2, "  1    1    2  1  0  0  0  0 3.100 0.020"),
          bond_record(3, s2_o3.c_str())},
         3,
         "DIST 1.475,0.005 = S(2) TO O(3)\nDIST 1.475,0.005 = S(2) TO O(3)\n",
         {s2_o3, "  1    1    2  1  0  0  0  0 3.100 0.020", s2_o3}},
        {"a restraint held, named twice: one more",
         {bond_record(1, s2_o3.c_str())},
         1,
         "DIST 1.475,0.005 = S(2) TO O(3)\nDIST 1.475,0.005 = S(2) TO O(3)\n",
         {s2_o3, s2_o3}},
        // Records past NBNDS are none that GSAS reads: they stay past it, never counted.
        {"records past NBNDS, and a second record of one number",
         {bond_record(1, "  1    1    2  1  0  0  0  0 3.100 0.020"), bond_record(2, s2_o3.c_str()),
          bond_record(1, "  1    1    3  1  0  0  0  0 3.300 0.020")},
         1,
         "DIST 1.475,0.005 = S(2) TO O(3)\n",
         {"  1    1    2  1  0  0  0  0 3.100 0.020", s2_o3, "NBNDS", s2_o3,
          "  1    1    3  1  0  0  0  0 3.300 0.020"}},
    };
    // A record that differs from the restraint named in one field is another bond, or another
    // restraint of it, which the input's replaces.
    const std::pair<const char*, bool> one_field_off[] = {
        {"  2    2    3  1  0  0  0  0 1.475 0.005", true},  // phase
        {"  1    4    3  1  0  0  0  0 1.475 0.005", true},  // first atom
        {"  1    2    4  1  0  0  0  0 1.475 0.005", true},  // second atom
        {"  1    2    3  2  0  0  0  0 1.475 0.005", true},  // operator
        {"  1    2    3  1  1  0  0  0 1.475 0.005", true},  // centring
        {"  1    2    3  1  0 -1  0  0 1.475 0.005", true},  // a cell
        {"  1    2    3  1  0  0  1  0 1.475 0.005", true},  // b cell
        {"  1    2    3  1  0  0  0  1 1.475 0.005", true},  // c cell
        {"  1    2    3  1  0  0  0  0 1.476 0.005", false}, // distance
        {"  1    2    3  1  0  0  0  0 1.475 0.006", false}, // tolerance
    };
    std::vector<std::remove_reference_t<decltype(cases[0])>> all(std::begin(cases),
                                                                 std::end(cases));
    // A cell's sign: -2 is no cell that -1 names, whatever its digits.
    all.push_back(
        {"a cell of another sign",
         {bond_record(1, "  1    2    3  1  0 -2  0  0 1.475 0.005")},
         1,
         "DIST 1.475,0.005 = S(2) TO O(3,1,1,-1,0,0)\n",
         {"  1    2    3  1  0 -2  0  0 1.475 0.005", "  1    2    3  1  0 -1  0  0 1.475 0.005"}});
    // Records numbered in hexadecimal, past 9 and past F, each read where GSAS reads it.
    {
        records held, kept;
        for (int n = 1; n <= 17; ++n) {
            char fields[48];
            std::snprintf(fields, sizeof fields, "  1    1    2  1  0  %d  0  0 3.100 0.020",
                          n % 10);
            held.push_back(bond_record(n, fields));
            kept.emplace_back(fields);
        }
        all.push_back({"seventeen records", held, 17, "DIST 1.475,0.005 = S(2) TO O(3)\n", kept});
        all.back().restraints.push_back(s2_o3);
    }
    for (const auto& [fields, other_bond] : one_field_off) {
        records kept;
        if (other_bond) kept.push_back(fields);
        kept.push_back(s2_o3);
        all.push_back(
            {fields, {bond_record(1, fields)}, 1, "DIST 1.475,0.005 = S(2) TO O(3)\n", kept});
    }
    for (const auto& c : all) {
        records expected_bonds;
        int counted = static_cast<int>(c.restraints.size());
        for (std::size_t i = 0; i < c.restraints.size(); ++i) {
            if (c.restraints[i] == "NBNDS") {
                counted = static_cast<int>(i);
                continue;
            }
            expected_bonds.push_back(
                bond_record(static_cast<int>(expected_bonds.size()) + 1, c.restraints[i].c_str()));
        }
        records expected = with_histogram(expected_bonds, counted);
        result r = convert(c.input, text_of(with_histogram(c.held, c.counted)));
        EXPECT_EQ(r.error, "") << c.name;
        EXPECT_EQ(r.output, expected) << c.name;
        // Converting again onto the copy changes nothing.
        result again = convert(c.input, text_of(r.output));
        EXPECT_EQ(again.output, r.output) << c.name;
    }
}

// A record of a key that fenu writes gives way to fenu's: the copy never holds two of one key.
TEST(ExpOutput, WritesOneRecordOfEachKey) {
    // A_SI3N4X.EXP, with NHST 1, holds a stray FACTR record of histogram 2.
    records file = with(pbso4, "ZZZZ", {"HST  2 FACTR    0.50000", "HST  2 FACTR    0.20000"});
    result r = convert("DIST 1.475,0.005 = S(2) TO O(3)\n", text_of(file));
    EXPECT_EQ(r.error, "");
    records expected = pbso4;
    expected[2] = " EXPR  HTYP1  PNC  RSN";
    expected[3] = " EXPR  NHST     2";
    expected = with(expected, "ZZZZ", histogram_2);
    expected = with(expected, "ZZZZ",
                    {"HST  2 NBNDS    1", "HST  2BD0001  1    2    3  1  0  0  0  0 1.475 0.005"});
    EXPECT_EQ(r.output, expected);
}

// Records of SUCROSE.EXP, as GSAS wrote them, with the ten atoms of its phase that the angles
// below name, and a restraint histogram: the file that EXPEDT was given angles on.
const records sucrose = {
    "     VERSION    6     Mon Feb 14 10:36:18 2005",
    " EXPR  HTYP1  PXC  RSN",
    " EXPR  NHST     2",
    " EXPR NPHAS     1    0    0    0    0    0    0    0    0",
    "CRS1   NATOM   10",
    "CRS1  AT  5A  O        -0.392465 -0.103270  0.623136  1.000000O5         2 000",
    "CRS1  AT 11A  O        -0.328317 -0.287414  0.964056  1.000000O61        2 000",
    "CRS1  AT 12A  C        -0.299305 -0.166713  0.523976  1.000000C1         2 000",
    "CRS1  AT 13A  C        -0.333469 -0.017226  0.345055  1.000000C2         2 000",
    "CRS1  AT 14A  C        -0.267194  0.121736  0.461451  1.000000C3         2 000",
    "CRS1  AT 15A  C        -0.374575  0.172912  0.565194  1.000000C4         2 000",
    "CRS1  AT 16A  C        -0.349910  0.106966  0.716598  1.000000C5         2 000",
    "CRS1  AT 22A  C        -0.197330 -0.436359  0.845452  1.000000C51        2 000",
    "CRS1  AT 23A  C        -0.285790 -0.475785  0.972198  1.000000C61        2 000",
    "CRS1  AT 24A  H        -0.334700 -0.254900  0.461200  1.000000H1         2 000",
    "HST  2  HNAM  Bond distance restraints",
    "HST  2 FACTR    1.00000",
    "HST  2 NBNDS    1",
    "HST  2BD0001  1   12   13  1  0  0  0  0 1.520 0.010",
};

// The records that EXPEDT wrote for these angles, with its bond angle menu's "I" lines
// (I 110.0 1.0 5 12 13, ...), in the angle histogram that it made.
const records expedt_angles = {
    " EXPR  HTYP1  PXC  RSN  ANG",
    " EXPR  NHST     3",
    "HST  3  HNAM  Bond angle restraints",
    "HST  3 FACTR    1.00000",
    "HST  3 NANGS    6",
    "HST  3AN   1    1    3    110.00      1.00  0005  000C  000D",
    "HST  3AN   2    1    3    109.50      1.00  000C  000D  000E",
    "HST  3AN   3    1    3    110.25      2.50  000D  000E  000F",
    "HST  3AN   4    1    3    111.00      1.00  000B  0017  0016",
    "HST  3AN   5    1    3    109.47      1.00  0018  000C  0005",
    "HST  3AN   6    1    3    108.00      0.50  000E  000F  0010",
};

const std::string sucrose_angles = "DIST 1.52,0.01 = C(1) TO C(2)\n"
                                   "ANGLE 110.0,1.0 = O(5) TO C(1) TO C(2)\n"
                                   "ANGLE 109.5,1.0 = C(1) TO C(2) TO C(3)\n"
                                   "ANGLE 110.25,2.5 = C(2) TO C(3) TO C(4)\n"
                                   "ANG 111,1 = O(61) TO C(61) TO C(51)\n"
                                   "ANGLE 109.47,1 = H(1) TO C(1) TO O(5)\n"
                                   "ANGLE 108,0.5 = C(3) TO\nCONT C(4) TO C(5)\n";

// The records of `copy` whose keys begin as one of `prefixes`.
records of_keys(const records& copy, std::vector<std::string> prefixes) {
    records kept;
    for (const std::string& record : copy)
        for (const std::string& prefix : prefixes)
            if (record.compare(0, prefix.size(), prefix) == 0) {
                kept.push_back(record);
                break;
            }
    return kept;
}

// Each angle is a record of the angle histogram, which is made as EXPEDT makes it: the records
// are EXPEDT's own, byte for byte, the angle at the middle atom; and a second conversion onto
// the copy, or one onto the file that EXPEDT wrote, changes nothing.
TEST(ExpOutput, WritesAnglesAsExpedtDoes) {
    result r = convert(sucrose_angles, text_of(sucrose));
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(of_keys(r.output, {" EXPR  HTYP", " EXPR  NHST", "HST  3"}), expedt_angles);
    // Onto the copy, and onto the file as EXPEDT wrote it.
    records expedt_file = sucrose;
    expedt_file.erase(expedt_file.begin() + 1, expedt_file.begin() + 3);
    expedt_file.insert(expedt_file.begin() + 1, expedt_angles.begin(), expedt_angles.begin() + 2);
    expedt_file.insert(expedt_file.end(), expedt_angles.begin() + 2, expedt_angles.end());
    for (const records& file : {r.output, expedt_file}) {
        const result again = convert(sucrose_angles, text_of(file));
        EXPECT_EQ(again.error, "");
        EXPECT_EQ(of_keys(again.output, {"HST  3"}), of_keys(file, {"HST  3"}));
    }
}

// An angle is its three atoms, A-B-C the same as C-B-A: the input's restraints of it replace the
// file's, each as often as the input holds it; angles that the input does not name stay, and
// records past NANGS stay past it.
TEST(ExpOutput, GivesEachAngleTheRestraintsOfTheInput) {
    records file = sucrose;
    file[1] = " EXPR  HTYP1  PXC  RSN  ANG";
    file[2] = " EXPR  NHST     3";
    for (const char* record :
         {"HST  3  HNAM  Bond angle restraints", "HST  3 FACTR    1.00000", "HST  3 NANGS    2",
          "HST  3AN   1    1    3    110.00      1.00  0005  000C  000D",
          "HST  3AN   2    1    3    111.00      1.00  000B  0017  0016",
          "HST  3AN   7    1    3    100.00      1.00  000E  000F  0010"})
        file.push_back(record);
    const result r =
        convert("ANGLE 112,1 = C(2) TO C(1) TO O(5), C(2) TO C(1) TO O(5)\n", text_of(file));
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(of_keys(r.output, {"HST  3"}),
              (records{"HST  3  HNAM  Bond angle restraints", "HST  3 FACTR    1.00000",
                       "HST  3 NANGS    3",
                       "HST  3AN   1    1    3    111.00      1.00  000B  0017  0016",
                       "HST  3AN   2    1    3    112.00      1.00  000D  000C  0005",
                       "HST  3AN   3    1    3    112.00      1.00  000D  000C  0005",
                       "HST  3AN   4    1    3    100.00      1.00  000E  000F  0010"}));
    // Without angles in the input, a file without an angle histogram gets none.
    const result plain = convert("DIST 1.52,0.01 = C(1) TO C(2)\n", text_of(sucrose));
    EXPECT_EQ(of_keys(plain.output, {" EXPR  HTYP", " EXPR  NHST", "HST  3"}),
              (records{" EXPR  HTYP1  PXC  RSN", " EXPR  NHST     2"}));
}

// Records that a file holds of the histogram that the copy makes, past the count of its EXPR
// NHST record, stay: its bond or angle records past the new count, and its others as they stood
// but those of a key that the copy writes.
TEST(ExpOutput, KeepsTheRecordsOfAHistogramPastTheCount) {
    const std::string angle = "ANGLE 112,1 = C(2) TO C(1) TO O(5)\n";
    const std::string stray_angle = "HST  3AN   1    1    3    100.00      1.00  000E  000F  0010";
    records file = sucrose;
    file.insert(file.end(), {"HST  3 NANGS    5", stray_angle});
    result r = convert(angle, text_of(file));
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(of_keys(r.output, {"HST  3"}),
              (records{"HST  3  HNAM  Bond angle restraints", "HST  3 FACTR    1.00000",
                       "HST  3 NANGS    1",
                       "HST  3AN   1    1    3    112.00      1.00  000D  000C  0005",
                       "HST  3AN   2    1    3    100.00      1.00  000E  000F  0010"}));
    // A bond histogram made where the file holds an angle record of its number, and a bond
    // record: the angle record is no record of a bond histogram, and GSAS does not read it.
    records no_histograms = pbso4;
    no_histograms[2] = " EXPR  HTYP1";
    no_histograms[3] = " EXPR  NHST     0";
    no_histograms.erase(no_histograms.end() - 2);
    no_histograms = with(no_histograms, "ZZZZ",
                         {"HST  1AN   1    1    3    100.00      1.00  0002  0003  0004",
                          "HST  1BD0001  1    4    5  1  0  0  0  0 1.500 0.010"});
    r = convert("DIST 1.475,0.005 = S(2) TO O(3)\n", text_of(no_histograms));
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(of_keys(r.output, {"HST  1"}),
              (records{"HST  1  HNAM  Bond distance restraints", "HST  1 FACTR    1.00000",
                       "HST  1 NBNDS    1",
                       "HST  1AN   1    1    3    100.00      1.00  0002  0003  0004",
                       "HST  1BD0001  1    2    3  1  0  0  0  0 1.475 0.005",
                       "HST  1BD0002  1    4    5  1  0  0  0  0 1.500 0.010"}));
}

// What an angle record cannot hold is refused, naming the line, and no copy is written.
TEST(ExpOutput, RefusesAnglesThatTheRecordsCannotHold) {
    const std::string atoms = "Error reading atoms on line 1: ";
    const std::string numbers = "Error reading atom numbers on line 1: ";
    const struct {
        std::string input, error;
    } cases[] = {
        {"ANGLE 109.1234567,1 = C(1) TO C(2) TO C(3)\n",
         "Error reading angle and tolerance on line 1: the angle 109.1234567 does not fit the ten "
         "columns of a GSAS angle restraint record exactly; round it to fewer digits."},
        {"ANGLE 109.5,1 = C(1) TO C(2) TO C(9)\n",
         numbers + "C(9) is not in phase 1 of PBSO4N.EXP."},
        {"ANGLE 109.5,1 = C(7) TO C(2) TO C(9)\n",
         numbers + "C(7) and C(9) are not in phase 1 of PBSO4N.EXP."},
        {"ANGLE 109.5,1 = C(1) TO C(2) TO c(1)\n",
         numbers + "C(1) and c(1) are one atom, number 12 of phase 1 of PBSO4N.EXP, and an angle "
                   "has three."},
        {"ANGLE 109.5,1 = C(1) TO C(2) TO C(3,1,1,1,0,0)\n",
         atoms + "C(3,1,1,1,0,0) lies where another operator or cell than C(1)'s takes it, and "
                 "GSAS's angle restraint names none; write the three atoms of an angle with one "
                 "and the same, or none."},
    };
    for (const auto& c : cases) {
        const result r = convert(c.input, text_of(sucrose));
        EXPECT_EQ(r.error, c.error) << c.input;
        EXPECT_EQ(r.output, records{}) << c.input;
    }
    // Three atoms moved alike are the angle between the atoms themselves.
    const result moved = convert(
        "ANGLE 109.5,1 = C(1,1,1,1,0,0) TO C(2,1,1,1,0,0) TO C(3,1,1,1,0,0)\n", text_of(sucrose));
    EXPECT_EQ(moved.error, "");
    EXPECT_EQ(of_keys(moved.output, {"HST  3AN"}),
              records{"HST  3AN   1    1    3    109.50      1.00  000C  000D  000E"});
}

} // namespace
} // namespace fenu
