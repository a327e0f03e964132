// SPDX-License-Identifier: MIT
// Tests of the reader of restraints, and of its numbers.
#include "conversion.hpp"
#include "error.hpp"
#include "number_input.hpp"
#include "plain_rendering.hpp"
#include "restraint_input.hpp"
#include "topas_output.hpp"

#include <gtest/gtest.h>

#include <charconv> // std::to_chars
#include <cmath>    // std::isfinite, std::pow
#include <cstdio>   // std::sscanf, std::snprintf
#include <random>   // std::mt19937
#include <sstream>  // std::istringstream
#include <string>
#include <utility> // std::pair
#include <vector>

namespace fenu {
namespace {

// `value` in the fewest digits that read back as it.
std::string shortest(double value) {
    char text[64];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// What the reader hands back, written out: "other" for an other line, and for a restraint its
// pair, line, distance and tolerance, as "C(1)-C(2)@3 1.54,0.01".
std::string describe(input_kind kind, const dist_restraint& r) {
    if (kind == input_kind::other_line) return "other";
    auto atom = [](const atom_name& a) {
        return std::string(a.element) + "(" + std::string(a.serial) + ")";
    };
    return atom(r.first) + "-" + atom(r.second) +
           (r.kind == restraint_kind::angle ? "-" + atom(r.third) : std::string()) + "@" +
           std::to_string(r.line_number) + " " + shortest(r.distance.value) + "," +
           shortest(r.tolerance.value);
}

struct reading {
    std::vector<std::string> items; // as `describe` writes them, up to the end or the failure
    std::string error;              // the failure's message, empty when the input was read
};

reading read_all(const std::string& input, bool angles = false) {
    std::istringstream in(input);
    restraint_reader reader(in, false, angles);
    dist_restraint record;
    reading result;
    try {
        for (input_kind kind;
             (kind = read_restraint(reader, record)) != input_kind::end_of_input;) {
            // Up to the first fault, which the reader hands back as an other line.
            if (has_faults(reader)) {
                result.error = reader.faults.at(0);
                break;
            }
            result.items.push_back(describe(kind, record));
        }
    } catch (const error& e) {
        result.error = e.what();
    }
    return result;
}

using items = std::vector<std::string>;

struct reader_case {
    std::string name, input;
    items expected;
    std::string error;
};

void check_cases(const std::vector<reader_case>& cases, bool angles = false) {
    for (const auto& c : cases) {
        reading r = read_all(c.input, angles);
        EXPECT_EQ(r.items, c.expected) << c.name;
        EXPECT_EQ(r.error, c.error) << c.name;
    }
}

const std::string distance_error = "Error reading distance and tolerance on line ";

// A reader that takes angles reads an ANGLE directive as a DIST one: each three atoms, the angle
// at the second, over CONT lines, by the rules of atoms, numbers and faults of DIST, and an
// angle below 180. Without angles, ANGLE is an other directive.
TEST(ReadRestraint, ReadsAngleTriplesAsDistPairs) {
    const std::string triple = " = C(1) TO C(2) TO C(3)\n";
    const std::string angle_error = "Error reading angle and tolerance on line ";
    const std::string atoms_error = "Error reading atoms on line ";
    check_cases(
        {
            {"ANGLE", "ANGLE 109.5,1.0" + triple, {"C(1)-C(2)-C(3)@1 109.5,1"}, ""},
            {"AN, ANG, ANGL and ANGLES",
             "AN 109.5,1" + triple + "ang 110,1" + triple + "Angl 111,1" + triple + "ANGLES 112,1" +
                 triple,
             {"C(1)-C(2)-C(3)@1 109.5,1", "C(1)-C(2)-C(3)@2 110,1", "C(1)-C(2)-C(3)@3 111,1",
              "C(1)-C(2)-C(3)@4 112,1"},
             ""},
            {"numbers at once", "ANGLE109.5,1" + triple, {"C(1)-C(2)-C(3)@1 109.5,1"}, ""},
            {"A is no ANGLE, nor A-DISTANCE",
             "A 109.5,1" + triple + "A-DISTANCE 1,2 = C(1)\n",
             {"other", "other"},
             ""},
            {"ANGLEX", "ANGLEX 109.5,1" + triple, {}, angle_error + "1."},
            {"several triples, over CONT lines",
             "ANGLE 120,2 = C(1) TO C(2) TO C(3), C(2) TO\nCONT C(3) TO C(4),\nCONT C(3) TO C(4) "
             "TO "
             "C(5)\n",
             {"C(1)-C(2)-C(3)@1 120,2", "C(2)-C(3)-C(4)@2 120,2", "C(3)-C(4)-C(5)@3 120,2"},
             ""},
            {"with DIST around it",
             "DIST 1.5,0.01 = C(1) TO C(2)\nANGLE 120,2 = C(1) TO C(2) TO C(3)\nDIST 1.4,0.01 = "
             "C(2) "
             "TO C(3)\n",
             {"C(1)-C(2)@1 1.5,0.01", "C(1)-C(2)-C(3)@2 120,2", "C(2)-C(3)@3 1.4,0.01"},
             ""},
            {"words left over",
             "ANGLE 120,2 = C(1) TO C(2) TO C(3), C(4) TO C(5)\n",
             {"C(1)-C(2)-C(3)@1 120,2"},
             atoms_error + "1: words left over after the last atom triple."},
            {"a serial's place",
             "ANGLE 120,2 = C(1) TO C2 TO C(3), C(4)\n",
             {},
             atoms_error +
                 "1: the serial C does not begin with a digit; Crystals writes atoms as C(1)."},
            {"MEAN",
             "ANGLE 0,2 = MEAN C(1) TO C(2) TO C(3)\n",
             {},
             atoms_error +
                 "1: MEAN restraints have no GSAS or TOPAS form; remove the line or make it "
                 "a REM line."},
            {"the identity operator",
             "ANGLE 120,2 = C(1,1,1,0,0,0) TO C(2) TO C(3,1)\n",
             {"C(1)-C(2)-C(3)@1 120,2"},
             ""},
            {"another operator",
             "ANGLE 120,2 = C(1) TO C(2,2,1,0,0,0) TO C(3)\n",
             {},
             atoms_error + "1: C(2,2,1,0,0,0) has a symmetry operator, which only the exp form can "
                           "name; convert to exp, or remove the line or make it a REM line."},
            {"an angle of 180",
             "ANGLE 180,1" + triple,
             {},
             angle_error + "1: the angle 180.000000 is not below 180."},
            {"an angle that %f writes as 180",
             "ANGLE 179.9999996,1" + triple,
             {},
             angle_error + "1: the angle 180.000000 is not below 180."},
            {"just below", "ANGLE 179.999999,1" + triple, {"C(1)-C(2)-C(3)@1 179.999999,1"}, ""},
            {"an angle of 0",
             "ANGLE 0,1" + triple,
             {},
             angle_error + "1: the angle 0.000000 is not above zero."},
            {"a tolerance of 0",
             "ANGLE 109.5,0" + triple,
             {},
             angle_error + "1: the tolerance 0.000000 is not above zero."},
            {"no tolerance",
             "ANGLE 109.5 = C(1) TO C(2) TO C(3)\n",
             {},
             angle_error + "1: the tolerance is missing."},
            {"decimal commas",
             "ANGLE 109,5;1,0" + triple,
             {},
             atoms_error +
                 "1: the element ;1 does not begin with a letter; the angle and tolerance "
                 "seem to be written with decimal commas: write them with points, as in "
                 "109.5,1.0."},
            {"a CONT line after a REM line",
             "ANGLE 120,2 = C(1) TO\nREM\nCONT C(2) TO C(3)\n",
             {},
             "Error reading line 3: it is a CONT line after the REM line 2, and may continue the "
             "remark or the ANGLE directive before it; move the REM line."},
        },
        true);
    // Without angles, an ANGLE directive is one to pass over, and its faults are none.
    check_cases({{"passed over", "ANGLE 180,0 = C(1) TO C(2)\n", {"other"}, ""}});
}

// The first word, after spaces and tabs, is DIST in any letter case, or spelt on towards
// DISTANCE; whatever else follows the keyword must be the numbers.
TEST(ReadRestraint, KnowsDistLinesByTheirFirstWord) {
    const std::string pair = " = C(1) to C(2)";
    check_cases({
        {"upper case", "DIST 1.54,0.01" + pair, {"C(1)-C(2)@1 1.54,0.01"}, ""},
        {"lower case", "dist 1.54,0.01" + pair, {"C(1)-C(2)@1 1.54,0.01"}, ""},
        {"mixed case", "Dist 1.54,0.01" + pair, {"C(1)-C(2)@1 1.54,0.01"}, ""},
        {"indented", "  \tDIST 1.54,0.01" + pair, {"C(1)-C(2)@1 1.54,0.01"}, ""},
        {"DISTA", "DISTA 1.54,0.01" + pair, {"C(1)-C(2)@1 1.54,0.01"}, ""},
        {"DISTANCE", "distance 1.54,0.01" + pair, {"C(1)-C(2)@1 1.54,0.01"}, ""},
        {"numbers at once", "DIST1.54,0.01" + pair, {"C(1)-C(2)@1 1.54,0.01"}, ""},
        {"DISTANCE and numbers at once", "DISTANCE1.54,0.01" + pair, {"C(1)-C(2)@1 1.54,0.01"}, ""},
        {"DISTORTION", "DISTORTION 1.54,0.01" + pair, {}, distance_error + "1."},
        {"DISTX", "DISTX 1.54,0.01" + pair, {}, distance_error + "1."},
        {"DISTANCES", "DISTANCES 1.54,0.01" + pair, {"C(1)-C(2)@1 1.54,0.01"}, ""},
        {"DISTANCESX", "DISTANCESX 1.54,0.01" + pair, {}, distance_error + "1."},
        {"DIST alone", "DIST\n", {}, distance_error + "1."},
        // Crystals takes any beginning of DISTANCES of two letters or more for it.
        {"DI", "di 1.54,0.01" + pair, {"C(1)-C(2)@1 1.54,0.01"}, ""},
        {"DIS", " DIS 1.54,0.01" + pair, {"C(1)-C(2)@1 1.54,0.01"}, ""},
        {"DI and numbers at once", "DI1.54,0.01" + pair, {"C(1)-C(2)@1 1.54,0.01"}, ""},
        {"DIS alone", "DIS\n", {}, distance_error + "1."},
        {"other lines",
         "D 1,2 C(1) C(2)\nDIX\nDIFF\nREM DIST 1,2 C(1) C(2)\nXDIST\n\nEND",
         {"other", "other", "other", "other", "other", "other", "other"},
         ""},
        {"nothing", "", {}, ""},
    });
}

// The numbers are read as sscanf's "%lf%*c%lf" reads them, from just after the keyword to
// wherever the tolerance ends; the atoms are what follows.
TEST(ReadRestraint, ReadsTheNumbersWhereverTheyEnd) {
    check_cases({
        {"Crystals' own style",
         "DIST 1.520, 0.015 = C(8) TO C(9)\n",
         {"C(8)-C(9)@1 1.52,0.015"},
         ""},
        {"a small tolerance",
         "DIST 0.970, 0.005 = C(8) TO H(81)\n",
         {"C(8)-H(81)@1 0.97,0.005"},
         ""},
        {"four decimals", "DIST 1.5400,0.0100 = C(1) to C(2)\n", {"C(1)-C(2)@1 1.54,0.01"}, ""},
        {"the atoms right after the numbers",
         "DIST 2.1,0.05 = CO(1) TO O(3)\n",
         {"CO(1)-O(3)@1 2.1,0.05"},
         ""},
        {"plain numbers at their longest, and a digit longer",
         "DIST 123456789.123456,1234567890.1234567 C(1) TO C(2)\n",
         {"C(1)-C(2)@1 123456789.123456,1234567890.1234567"},
         ""},
        {"a point at either end", "DIST 5.,.5 C(1) TO C(2)\n", {"C(1)-C(2)@1 5,0.5"}, ""},
        {"a space between", "DIST 1.54 0.01 C(1) to C(2)\n", {"C(1)-C(2)@1 1.54,0.01"}, ""},
        {"signs and exponents", "DIST   +2,+.5e1  C(1) to C(2)\r\n", {"C(1)-C(2)@1 2,5"}, ""},
        {"hexadecimal", "DIST 0x10,0x1p3 C(1) to C(2)\n", {"C(1)-C(2)@1 16,8"}, ""},
        {"a bare 0x. is 0",
         "DIST 0x.p2 C(1) to C(2)\n",
         {},
         distance_error + "1: the distance 0.000000 is not above zero."},
        {"0x alone is no number", "DIST 1.54,0xp C(1) to C(2)\n", {}, distance_error + "1."},
        {"underflow reads as 0",
         "DIST 1e-400,1 C(1) to C(2)\n",
         {},
         distance_error + "1: the distance 0.000000 is not above zero."},
        {"a dangling exponent is taken",
         "DIST 1.54,0.01e = C(1) to C(2)\n",
         {"C(1)-C(2)@1 1.54,0.01"},
         ""},
        {"atoms straight after the tolerance",
         "DIST 1,1e5C(1) TO C(2)\n",
         {"C(1)-C(2)@1 1,1e+05"},
         ""},
        {"a long number",
         "DIST " + std::string(70, '0') + "1.5," + std::string(80, '0') + "2 C(1) TO C(2)\n",
         {"C(1)-C(2)@1 1.5,2"},
         ""},
        {"thirty digits",
         "DIST 1.00000000000000000000000000001,2 C(1) TO C(2)\n",
         {"C(1)-C(2)@1 1,2"},
         ""},
        {"Ctrl-Z is data",
         "DIST 1.54\x1a"
         "0.01 C(1) C(2\x1a)",
         {"C(1)-C(2\x1a)@1 1.54,0.01"},
         ""},
        {"two characters between", "DIST 1.54 ,, 0.01 = C(1) to C(2)\n", {}, distance_error + "1."},
        // Spaces and tabs around the separator, as Crystals' manual writes the numbers.
        {"spaces around the separator",
         "DIST  1.39 , .01 = C(1) TO C(2)\nDIST 1.39\t,.01 C(1) TO C(2)\nDIST 1.39 ;  .01 C(1) TO "
         "C(2)\n",
         {"C(1)-C(2)@1 1.39,0.01", "C(1)-C(2)@2 1.39,0.01", "C(1)-C(2)@3 1.39,0.01"},
         ""},
        {"a letter after spaces is no separator",
         "DIST 1.54 x0.01 = C(1) to C(2)\n",
         {},
         distance_error + "1."},
        {"a letter", "DIST 1.54,x.01 = C(1) to C(2)\n", {}, distance_error + "1."},
        {"no tolerance",
         "DIST 1.54 = C(1) to C(2)\n",
         {},
         distance_error + "1: the tolerance is missing."},
        {"no tolerance at the end",
         "DIST 1.54,\n",
         {},
         distance_error + "1: the tolerance is missing."},
        {"no tolerance after a separator",
         "DIST 1.54 , = C(1) TO C(2)\n",
         {},
         distance_error + "1: the tolerance is missing."},
        {"a word for the tolerance", "DIST 1.54, x = C(1) TO C(2)\n", {}, distance_error + "1."},
        {"inf", "DIST inf,0.01 = C(1) to C(2)\n", {}, distance_error + "1."},
        {"nan", "DIST 1.54,nan = C(1) to C(2)\n", {}, distance_error + "1."},
        {"too large", "DIST 1e999,1 = C(1) to C(2)\n", {}, distance_error + "1."},
        {"an exponent too long for an int",
         "DIST 1e9999999999 C(1) to C(2)\n",
         {},
         distance_error + "1."},
        {"a NUL ends the numbers",
         std::string("DIST 1.54\0,0.01 = C(1) to C(2)\n", 31),
         {},
         distance_error + "1."},
        {"a NUL at the end of the fast path's copy",
         "DIST " + std::string(57, '0') + std::string("1\0,2 C(1) TO C(2)\n", 18),
         {},
         distance_error + "1."},
    });
}

// True when printf's "%f" writes `value` as a number above zero.
bool above_zero(double value) {
    char text[400];
    std::snprintf(text, sizeof text, "%f", value);
    return text[0] != '-' && std::string(text).find_first_not_of("0.") != std::string::npos;
}

// Where sscanf(text, "%lf%*c%lf%n") reads two finite numbers, or does with spaces before the
// separator, the reader must read the same two and take the atoms from the same place, and
// fail wherever neither form is read.
TEST(ReadRestraint, ReadsNumbersAsSscanfDoes) {
    const std::string alphabet = "0123456789012345.,.,+-eE   \txXinfapC";
    std::mt19937 random(20261222);
    for (int i = 0; i < 200000; ++i) {
        std::string text(4 + random() % (i % 10 == 0 ? 90 : 16), ' ');
        for (char& c : text) c = alphabet[random() % alphabet.size()];
        double d = 0, t = 0;
        int used = -1;
        bool expected = test::plain::numbers_of(text, d, t, used);
        // A space after the keyword, which sscanf skips, so that no letter spells it on.
        std::string line = "DIST " + text + "\n";
        reading r = read_all(line + "REM\n");
        if (!expected) {
            EXPECT_EQ(r.error, test::plain::lacks_tolerance(text)
                                   ? distance_error + "1: the tolerance is missing."
                                   : distance_error + "1.")
                << '"' << text << '"';
            continue;
        }
        if (!(above_zero(d) && above_zero(t))) {
            EXPECT_EQ(r.error.rfind(distance_error + "1: the ", 0), 0u) << '"' << text << '"';
            EXPECT_EQ(r.items.size(), 0u) << '"' << text << '"';
            continue;
        }
        // Whatever follows the tolerance is the atom list: the same line with other numbers
        // must give the same pairs and faults.
        reading atoms =
            read_all("DIST 1,2 " + text.substr(static_cast<std::size_t>(used)) + "\nREM\n");
        // Only the hint at decimal commas, which looks at the numbers, may differ.
        auto without_hint = [](std::string error) {
            std::size_t hint = error.find("; the distance and tolerance seem");
            return hint == std::string::npos ? error : error.substr(0, hint) + ".";
        };
        EXPECT_EQ(without_hint(r.error), without_hint(atoms.error)) << '"' << text << '"';
        ASSERT_EQ(r.items.size(), atoms.items.size()) << '"' << text << '"';
        for (std::size_t k = 0; k < r.items.size(); ++k) {
            std::string item = atoms.items[k];
            if (item != "other")
                item.replace(item.find(' ') + 1, 3, shortest(d) + "," + shortest(t));
            EXPECT_EQ(r.items[k], item) << '"' << text << '"';
        }
    }
}

// The forms at the edges of the number reader's paths, each against sscanf itself: mantissas
// past 2^53, where one rounding of the digits and another of the product would differ from
// strtod's one; white space of every kind before a number; and a NUL, which ends a C string,
// where scanf's one character between the numbers would be.
TEST(ReadRestraint, ReadsNumbersAsSscanfDoesAtTheEdgesOfItsPaths) {
    const std::string texts[] = {
        "10873793125359205e-20,0.01",
        "0.01,10873793125359205e-20",
        "9007199254740993,1",
        "18014398509481985e-22,0.5",
        "9007199254740993e-3,1",
        "\v1.54,\f0.01",
        "\r1.54,\r0.01",
        "\f\v\t 1.54,\n0.01",
        "1.54\v0.01",
        std::string("1.54\0 0.01", 10),
        std::string("1.54,\0 0.01", 11),
        std::string("1.5\0", 4),
        // The text of the usual number, made from its digits as typed.
        "007.50,0.0100",
        "123456789.123456,.5",
        "12,7.",
        "0000000001.5,000000000.25",
        "1234567890.5,999999999.999999",
    };
    for (const std::string& text : texts) {
        double d = 0, t = 0;
        const bool expected = std::sscanf(text.c_str(), "%lf%*c%lf", &d, &t) == 2;
        restraint_number distance, tolerance;
        const char* end = read_distance_and_tolerance(text, distance, tolerance);
        const std::string shown_text = test::plain::shown(text);
        ASSERT_EQ(end != nullptr, expected) << shown_text;
        if (!expected) continue;
        EXPECT_EQ(shortest(distance.value), shortest(d)) << shown_text;
        EXPECT_EQ(shortest(tolerance.value), shortest(t)) << shown_text;
        for (auto [number, value] : {std::pair{distance, d}, std::pair{tolerance, t}}) {
            char written[max_fixed_size], printed[max_fixed_size + 8];
            std::snprintf(printed, sizeof printed, "%f", value);
            EXPECT_EQ(std::string(written, write_number(written, number)), printed) << shown_text;
        }
    }
}

// A number in the fewest digits that read back as it, from its millionths where it is held as
// them, is what std::to_chars writes, in either form: across the sizes and the places of the
// point that distances, angles and tolerances take, and numbers held otherwise.
TEST(ReadRestraint, WritesNumbersInTheirShortestForm) {
    std::mt19937 random(7);
    std::vector<std::string> texts = {
        "1.54",      "0.01",        "0.001",        "0.0001", "0.000001", "1000000",  "100000",
        "1234567.5", "4294.967295", "4294.967296",  "7",      "109.50",   "0.000010", "120.000000",
        "15e-1",     "1.2345678",   "0.0123456789", "3e-7",   "1e22",     "0.10"};
    for (int i = 0; i < 20000; ++i) {
        const int places = static_cast<int>(random() % 7);
        const unsigned long whole = random() % (i % 3 == 0 ? 10u : i % 3 == 1 ? 1000u : 5000000u);
        const unsigned long fraction = places == 0 ? 0 : random() % 1000000;
        char text[64];
        std::snprintf(text, sizeof text, "%lu.%0*lu", whole, places,
                      places == 0 ? 0
                                  : fraction % static_cast<unsigned long>(std::pow(10, places)));
        texts.emplace_back(text);
    }
    for (const std::string& text : texts) {
        restraint_number value, tolerance;
        ASSERT_NE(read_distance_and_tolerance(text + ",1", value, tolerance), nullptr) << text;
        char written[max_fixed_size], expected[max_fixed_size];
        EXPECT_EQ(std::string(written, write_shortest(written, value, shortest_form::general)),
                  std::string(expected,
                              std::to_chars(expected, expected + sizeof expected, value.value).ptr))
            << text;
        EXPECT_EQ(std::string(written, write_shortest(written, value, shortest_form::fixed)),
                  std::string(expected, std::to_chars(expected, expected + sizeof expected,
                                                      value.value, std::chars_format::fixed)
                                            .ptr))
            << text;
    }
}

// The atom list runs on into every CONT line directly after; each four words are one pair.
TEST(ReadRestraint, CutsTheAtomListIntoPairs) {
    check_cases({
        {"two pairs on a line",
         "DIST 1.39,0.01 = C(1) TO C(2), C(2) TO C(3)\n",
         {"C(1)-C(2)@1 1.39,0.01", "C(2)-C(3)@1 1.39,0.01"},
         ""},
        {"blank and REM lines to the end of the input, after the buffer has grown",
         "DIST 1.39,0.01 = C(1) TO C(2)\n   \nREM the end",
         {"C(1)-C(2)@1 1.39,0.01"},
         ""},
        {"a CONT line",
         "DIST 1.39,0.01 = C(1) TO C(2),\nCONT C(2) TO C(3)\nEND\n",
         {"C(1)-C(2)@1 1.39,0.01", "C(2)-C(3)@2 1.39,0.01", "other"},
         ""},
        {"CONT spelt on, indented and in lower case",
         "DIST 1.39,0.01 = C(1) TO C(2)\n  continue C(3) TO C(4)\n\tConti C(5) to C(6)\n",
         {"C(1)-C(2)@1 1.39,0.01", "C(3)-C(4)@2 1.39,0.01", "C(5)-C(6)@3 1.39,0.01"},
         ""},
        {"a pair that runs on into its CONT line",
         "DIST 1,2 = C(1) TO C(2), N(3)\nCONT TO\nCONT O(4) H(5)\ncont TO H(6)\n",
         {"C(1)-C(2)@1 1,2", "N(3)-O(4)@3 1,2", "H(5)-H(6)@4 1,2"},
         ""},
        {"the atoms all on CONT lines",
         "DIST 1,2 =\nCONT C(1) TO\nCONT C(2)\n",
         {"C(1)-C(2)@3 1,2"},
         ""},
        {"an empty CONT line", "DIST 1,2 = C(1) TO C(2)\nCONT\n", {"C(1)-C(2)@1 1,2"}, ""},
        {"a CONT line after another line is an other line",
         "DIST 1,2 = C(1) TO C(2)\nEND\nCONT C(3) TO C(4)\n",
         {"C(1)-C(2)@1 1,2", "other", "other"},
         ""},
        {"CONTROL is no continuation",
         "DIST 1,2 = C(1) TO C(2)\nCONTROL C(3) TO C(4)\n",
         {"C(1)-C(2)@1 1,2", "other"},
         ""},
        {"CONTINUED is no continuation",
         "DIST 1,2 = C(1) TO C(2)\nCONTINUED\n",
         {"C(1)-C(2)@1 1,2", "other"},
         ""},
        {"directive after directive",
         "DIST 1,2 = C(1) TO C(2)\nDIST 3,4 = C(3) TO C(4)\n",
         {"C(1)-C(2)@1 1,2", "C(3)-C(4)@2 3,4"},
         ""},
        {"words at white space, parentheses, commas and =",
         "DIST 1,2 C\t1=O\v2,,N (3) ((H 4)) \f\r",
         {"C(1)-O(2)@1 1,2", "N(3)-H(4)@1 1,2"},
         ""},
        {"TO in any case is left out", "DIST 1,2 to C(1) To tO C(2) TO\n", {"C(1)-C(2)@1 1,2"}, ""},
        {"element and serial as typed",
         "DIST 1,2 Co(12A) TO Tot(07b)\n",
         {"Co(12A)-Tot(07b)@1 1,2"},
         ""},
    });
}

TEST(ReadRestraint, ReportsAtomListsThatNameNoPairs) {
    const std::string atoms_error = "Error reading atoms on line ";
    const std::string left_over = ": words left over after the last atom pair.";
    const std::string symmetry = " has a symmetry operator, which GSAS and TOPAS cannot name; "
                                 "remove the line or make it a REM line.";
    const std::string exp_only = " has a symmetry operator, which only the exp form can name; "
                                 "convert to exp, or remove the line or make it a REM line.";
    const std::string no_form = " restraints have no GSAS or TOPAS form; remove the line or "
                                "make it a REM line.";
    check_cases({
        {"no atoms", "REM\nDIST 1.54,0.01\nEND\n", {"other"}, atoms_error + "2: no atoms."},
        {"no atoms but =", "DIST 1.54,0.01 = \n", {}, atoms_error + "1: no atoms."},
        {"no atoms on its CONT lines either",
         "DIST 1.54,0.01 =\nCONT\nCONT to\n",
         {},
         atoms_error + "1: no atoms."},
        {"no atoms at the end of the input", "DIST 1.54,0.01 =", {}, atoms_error + "1: no atoms."},
        {"a number after the pair",
         "DIST 1,2 = C(1) to C(2) 3\n",
         {"C(1)-C(2)@1 1,2"},
         atoms_error + "1" + left_over},
        {"serials alone", "DIST 1,2 = 1 to 2\n", {}, atoms_error + "1" + left_over},
        // A serial's place that holds no serial says so, whatever the count of words.
        {"labels without parentheses",
         "DIST 1,2 = C1 TO C2\n",
         {},
         atoms_error +
             "1: the serial C2 does not begin with a digit; Crystals writes atoms as C(1)."},
        {"an atom without its partner",
         "DIST 1,2 = C(1) TO C(2), C(3)\nEND\n",
         {"C(1)-C(2)@1 1,2"},
         atoms_error + "1" + left_over},
        {"left over on a CONT line",
         "DIST 1,2 = C(1) TO C(2),\nCONT C(3) TO\nCONT\n",
         {"C(1)-C(2)@1 1,2"},
         atoms_error + "2" + left_over},
        {"a symmetry operator",
         "DIST 1,2 = C(1) TO BR(1,2,1,0,1,0)\n",
         {},
         atoms_error + "1: BR(1,2,1,0,1,0)" + exp_only},
        // Each atom in its turn: the pairs before it on its line are handed back first, and a
        // fault before it in the line is found first.
        {"in its turn, after the pairs of its line before it",
         "DIST 1,2 = C(1) TO C(2)\nCONT C(3) TO C(4), C(5) TO O(1, 2)\n",
         {"C(1)-C(2)@1 1,2", "C(3)-C(4)@2 1,2"},
         atoms_error + "2: O(1, 2)" + exp_only},
        {"after a fault before it",
         "DIST 1,2 = C(1) TO 2(1), C(3) TO O(1,2)\n",
         {},
         atoms_error + "1: the element 2 does not begin with a letter."},
        {"an atom with an operator that runs on into a CONT line",
         "DIST 1,2 = C(1) TO C(2), C(3,2)\nCONT TO C(4)\n",
         {"C(1)-C(2)@1 1,2"},
         atoms_error + "1: C(3,2)" + exp_only},
        {"an unclosed parenthesis with a comma",
         "DIST 1,2 = C(1) TO C(2, 3\n",
         {},
         atoms_error + "1: C(2, 3" + symmetry},
        {"MEAN",
         "DIST 1.5,0.01 = MEAN C(1) TO C(2), C(3) TO C(4)\n",
         {},
         atoms_error + "1: MEAN" + no_form},
        {"mean on its CONT line",
         "DIST 1.5,0.01\nCONT mean C(1) TO C(2), C(3) TO C(4)\n",
         {},
         atoms_error + "2: MEAN" + no_form},
        {"DIFF",
         "DIST 1.5,0.01 = DIFF C(1) TO C(2), C(3) TO C(4)\n",
         {},
         atoms_error + "1: DIFFERENCE" + no_form},
        {"Difference",
         "DIST 1.5,0.01 = Difference C(1) TO C(2), C(3) TO C(4)\n",
         {},
         atoms_error + "1: DIFFERENCE" + no_form},
        {"DIF and MEANS are elements",
         "DIST 1.5,0.01 = DIF(1) TO MEANS(2)\n",
         {"DIF(1)-MEANS(2)@1 1.5,0.01"},
         ""},
    });
}

// Crystals passes over empty lines, so a CONT line after them goes on with the directive; after
// a REM line it could go on with the remark as well, and is refused.
TEST(ReadRestraint, ContinuesADirectiveAcrossEmptyLinesButNotRemarks) {
    const std::string dist = "DIST 1.39,0.01 = C(1) TO C(2),\n";
    const std::string after_rem = "Error reading line 4: it is a CONT line after the REM line ";
    const std::string rest = ", and may continue the remark or the DIST directive before it; move "
                             "the REM line.";
    check_cases({
        {"an empty line",
         dist + "\nCONT C(2) TO C(3)\n",
         {"C(1)-C(2)@1 1.39,0.01", "C(2)-C(3)@3 1.39,0.01"},
         ""},
        {"blanks, tabs and CR LF",
         "DIST 1.39,0.01 = C(1) TO\r\n  \t\r\n\r\ncont C(2)\r\n",
         {"C(1)-C(2)@4 1.39,0.01"},
         ""},
        {"empty lines before an other line end the directive there",
         dist + "\n\nEND\nCONT C(2) TO C(3)\n",
         {"C(1)-C(2)@1 1.39,0.01", "other", "other"},
         ""},
        {"and before a DIST line, which starts a run of its own",
         dist + "\n" + dist,
         {"C(1)-C(2)@1 1.39,0.01", "other", "C(1)-C(2)@3 1.39,0.01"},
         ""},
        {"empty lines at the end", dist + "\n\n", {"C(1)-C(2)@1 1.39,0.01"}, ""},
        {"a pair left open before empty lines",
         "DIST 1.39,0.01 = C(1) TO\n\nEND\n",
         {},
         "Error reading atoms on line 1: words left over after the last atom pair."},
        {"a REM line",
         dist + "REM C(2) TO C(3)\n\nCONT C(2) TO C(3)\n",
         {"C(1)-C(2)@1 1.39,0.01"},
         after_rem + "2" + rest},
        {"rem after an empty line",
         dist + "\n  rem\nCONT C(2) TO C(3)\n",
         {"C(1)-C(2)@1 1.39,0.01"},
         after_rem + "3" + rest},
        {"REM before an other line",
         dist + "REM\nEND\nCONT C(2) TO C(3)\n",
         {"C(1)-C(2)@1 1.39,0.01", "other", "other"},
         ""},
        {"REMARK is no REM line, and ends the directive",
         dist + "REMARK\nCONT C(2) TO C(3)\n",
         {"C(1)-C(2)@1 1.39,0.01", "other", "other"},
         ""},
    });
}

// A distance or a tolerance that "%f" writes as zero or below is no restraint: a tolerance of 0
// is an infinite weight. Refused before any pair of the directive.
TEST(ReadRestraint, RefusesNumbersNoRestraintCanHave) {
    const std::string error = distance_error + "1: the ";
    check_cases({
        {"a zero tolerance",
         "DIST 1.39, 0.0 = C(4) TO C(5)\n",
         {},
         error + "tolerance 0.000000 is not above zero."},
        {"a negative tolerance",
         "DIST 1.39, -0.01 = C(4) TO C(5)\n",
         {},
         error + "tolerance -0.010000 is not above zero."},
        {"a negative distance",
         "DIST -1.5,0.01 = C(4) TO C(5)\n",
         {},
         error + "distance -1.500000 is not above zero."},
        {"a zero distance",
         "DIST 0,0.01 = C(4) TO C(5)\n",
         {},
         error + "distance 0.000000 is not above zero."},
        // Found at the end of the input, after the read that may have moved the DIST line.
        {"a zero distance and no atoms, at the end",
         "DIST 0,0.01\n",
         {},
         error + "distance 0.000000 is not above zero."},
        {"minus zero",
         "DIST 1,-0 = C(4) TO C(5)\n",
         {},
         error + "tolerance -0.000000 is not above zero."},
        {"a tolerance written as zero",
         "DIST 1.39,0.0000004 = C(4) TO C(5)\n",
         {},
         error + "tolerance 0.000000 is not above zero."},
        {"in another form",
         "DIST 1.39,4e-7 = C(4) TO C(5)\n",
         {},
         error + "tolerance 0.000000 is not above zero."},
        {"the distance first",
         "DIST 0,0 = C(4) TO C(5)\n",
         {},
         error + "distance 0.000000 is not above zero."},
        {"the smallest written above zero",
         "DIST 0.000001,6e-7 = C(4) TO C(5)\n",
         {"C(4)-C(5)@1 1e-06,6e-07"},
         ""},
    });
}

// An element begins with a letter: decimal commas, or serials without elements, would otherwise
// read as atoms.
TEST(ReadRestraint, RefusesElementsThatBeginWithNoLetter) {
    const std::string error = "Error reading atoms on line ";
    const std::string commas = "; the distance and tolerance seem to be written with decimal "
                               "commas: write them with points, as in 1.54,0.01.";
    check_cases({
        {"decimal commas",
         "DIST 1,54;0,01 = C(1) TO C(2)\n",
         {},
         error + "1: the element ;0 does not begin with a letter" + commas},
        {"decimal commas and a space",
         "DIST 1,54 0,01 = C(1) TO C(2)\n",
         {},
         error + "1: the element 0 does not begin with a letter" + commas},
        {"serials alone",
         "DIST 1.5,0.01 = 1 2 3 4\n",
         {},
         error + "1: the element 1 does not begin with a letter."},
        {"the second element",
         "DIST 1.5,0.01 = C(1) TO C(2), C(3) TO\nCONT 4(4)\n",
         {"C(1)-C(2)@1 1.5,0.01"},
         error + "2: the element 4 does not begin with a letter."},
        {"a letter beyond ASCII",
         "DIST 1.5,0.01 = \xc3\x89(1) TO C(2)\n",
         {},
         error + "1: the element \\xC3\\x89 does not begin with a letter."},
    });
}

// C(1,1,1,0,0,0), with the first symmetry operator, the first lattice translation and no cell
// translation, is C(1) itself; every other operator is refused.
TEST(ReadRestraint, TakesTheIdentityOperatorForTheAtomItself) {
    const std::string symmetry = " has a symmetry operator, which GSAS and TOPAS cannot name; "
                                 "remove the line or make it a REM line.";
    const std::string exp_only = " has a symmetry operator, which only the exp form can name; "
                                 "convert to exp, or remove the line or make it a REM line.";
    check_cases({
        {"identity", "DIST 1.5,0.01 = C(1,1,1,0,0,0) TO O(2)\n", {"C(1)-O(2)@1 1.5,0.01"}, ""},
        {"with white space",
         "DIST 1.5,0.01 = C( 12A , 1 ,1,\t0, 0 ,0 ) TO O(2,1,1,0,0,0)\n",
         {"C(12A)-O(2)@1 1.5,0.01"},
         ""},
        {"another operator",
         "DIST 1.5,0.01 = C(1,2,1,0,0,0) TO O(2)\n",
         {},
         "Error reading atoms on line 1: C(1,2,1,0,0,0)" + exp_only},
        {"a translation, which the exp form writes",
         "DIST 1.5,0.01 = C(1,1,1,0,0,1) TO O(2)\n",
         {},
         "Error reading atoms on line 1: C(1,1,1,0,0,1) lies in another cell, which only the exp "
         "form can name; convert to exp, or remove the line or make it a REM line."},
        {"no serial",
         "DIST 1.5,0.01 = C(,1,1,0,0,0) TO O(2)\n",
         {},
         "Error reading atoms on line 1: C(,1,1,0,0,0)" + symmetry},
        // Written short, its fields left out or empty taking their defaults, as Crystals
        // reads them.
        {"written short",
         "DIST 1.5,0.01 = C(1,1) TO O(2,1,1), C(3,,,0,0,0) TO C(4, ,1 ,0,)\nCONT C(5,) TO "
         "C(6,1,1,0,0)\n",
         {"C(1)-O(2)@1 1.5,0.01", "C(3)-C(4)@1 1.5,0.01", "C(5)-C(6)@2 1.5,0.01"},
         ""},
        {"another operator written short",
         "DIST 1.5,0.01 = C(1,,2) TO O(2)\n",
         {},
         "Error reading atoms on line 1: C(1,,2)" + exp_only},
        {"a field too many",
         "DIST 1.5,0.01 = C(1,1,1,0,0,0,0) TO O(2)\n",
         {},
         "Error reading atoms on line 1: C(1,1,1,0,0,0,0)" + symmetry},
        {"two numbers in a field",
         "DIST 1.5,0.01 = C(1,1 1) TO O(2)\n",
         {},
         "Error reading atoms on line 1: C(1,1 1)" + symmetry},
        {"unclosed",
         "DIST 1.5,0.01 = C(1,1,1,0,0,0 TO O(2)\n",
         {},
         "Error reading atoms on line 1: C(1,1,1,0,0,0 TO O(2)" + symmetry},
    });
}

// Comment lines (a backslash or hash, then a space, a tab or nothing) are passed over, also
// between a directive and its CONT lines, which CON and CONTINUE begin as CONT does.
TEST(ReadRestraint, PassesOverCommentsAndKnowsCont) {
    const std::string dist = "DIST 1.5,0.01 = C(1) TO C(2),\n";
    check_cases({
        {"comments before CONT",
         dist + "\\ checked against the CSD\n# note\n#\n\\\t\nCONT C(3) TO C(4)\n",
         {"C(1)-C(2)@1 1.5,0.01", "C(3)-C(4)@6 1.5,0.01"},
         ""},
        {"a comment, then a REM line",
         dist + "# note\nREM\nCONT C(3) TO C(4)\n",
         {"C(1)-C(2)@1 1.5,0.01"},
         "Error reading line 4: it is a CONT line after the REM line 3, and may continue the "
         "remark or the DIST directive before it; move the REM line."},
        {"CON and CONTINUE",
         dist + "CON C(3) TO C(4),\ncontinue C(5) TO C(6)\n",
         {"C(1)-C(2)@1 1.5,0.01", "C(3)-C(4)@2 1.5,0.01", "C(5)-C(6)@3 1.5,0.01"},
         ""},
        {"no CONT", dist + "CO C(3) TO C(4)\n", {"C(1)-C(2)@1 1.5,0.01", "other"}, ""},
        {"CONTINUED is another word",
         "DIST 1.5,0.01 = C(1) TO C(2)\nCONTINUED C(3) TO C(4)\n",
         {"C(1)-C(2)@1 1.5,0.01", "other"},
         ""},
        {"an indented hash is no comment, and ends the directive",
         dist + " # note\nCONT C(3) TO C(4)\n",
         {"C(1)-C(2)@1 1.5,0.01", "other", "other"},
         ""},
    });
}

// Before the first Crystals command and after \LIST 16, DIST directives are restraints; the
// lines of any other command are its own, and a second LIST 16 is refused.
TEST(ReadRestraint, ReadsTheRestraintsOfListSixteenAlone) {
    const std::string dist = "DIST 1.5,0.01 = C(1) TO C(2)\n";
    check_cases({
        {"the manual's LIST 16",
         "\\LIST 16\n" + dist + "END\n",
         {"other", "C(1)-C(2)@2 1.5,0.01", "other"},
         ""},
        {"a placement distance",
         "\\HYDROGENS\nDIST 0.960\nAFTER C(1)\n#LIST 16\n" + dist,
         {"other", "other", "other", "other", "C(1)-C(2)@5 1.5,0.01"},
         ""},
        {"restraints before any command, and a command that ends them",
         dist + "\\sfls\n" + dist,
         {"C(1)-C(2)@1 1.5,0.01", "other", "other"},
         ""},
        {"another list",
         "\\LIST 5\n" + dist + "\\list\t16\n" + dist,
         {"other", "other", "other", "C(1)-C(2)@4 1.5,0.01"},
         ""},
        {"a command ends a directive",
         "DIST 1.5,0.01 = C(1) TO C(2),\n\\LIST 16\nCONT C(3) TO C(4)\n",
         {"C(1)-C(2)@1 1.5,0.01", "other", "other"},
         ""},
        {"a second LIST 16",
         "\\LIST 16\n" + dist + "END\n#LIST 16\n" + dist,
         {"other", "C(1)-C(2)@2 1.5,0.01", "other"},
         "Error reading line 4: it starts a second LIST 16, after the one on line 1, and in "
         "Crystals a LIST 16 replaces the one before; keep the one whose restraints are wanted, "
         "or join the two into one."},
    });
}

// A serial begins with a digit, and MEAN and DIFFERENCE are refused before their numbers.
TEST(ReadRestraint, RefusesWhatCrystalsDoesNotRestrain) {
    const std::string mean = "MEAN restraints have no GSAS or TOPAS form; remove the line or "
                             "make it a REM line.";
    check_cases({
        {"names without parentheses",
         "DIST 1.523,0.010 = C1 TO C2, C2 TO C3\n",
         {},
         "Error reading atoms on line 1: the serial C2 does not begin with a digit; Crystals "
         "writes atoms as C(1)."},
        {"a signed serial",
         "DIST 1.5,0.01 = C(1) TO C(+2)\n",
         {},
         "Error reading atoms on line 1: the serial +2 does not begin with a digit; Crystals "
         "writes atoms as C(1)."},
        {"the manual's MEAN",
         "DIST  0.0  , .01 = MEAN C(1) to C(2), C(2) to C(3)\n",
         {},
         "Error reading atoms on line 1: " + mean},
        {"MEAN with no numbers",
         "DIST = MEAN C(1) to C(2)\n",
         {},
         "Error reading atoms on line 1: " + mean},
        {"DIFF",
         "DIST -1,0 = DIFF C(1) to C(2)\n",
         {},
         "Error reading atoms on line 1: DIFFERENCE restraints have no GSAS or TOPAS form; "
         "remove the line or make it a REM line."},
    });
}

// Lines are read whole, however long, and numbered as an editor numbers them; a line that is no
// part of a directive is passed over without being held.
TEST(ReadRestraint, ReadsWholeLinesAndNumbersThemAsAnEditorDoes) {
    const std::string dist = "DIST 1,2 = C(1) TO C(2)";
    const std::string too_long = ": it is longer than 65536 characters.";
    const std::string padded = dist + std::string(65536 - dist.size(), ' ');
    check_cases({
        {"a line of 100 characters is one line",
         "REM first\n" + std::string(100, 'x') + "\nDIST\n",
         {"other", "other"},
         distance_error + "3."},
        {"pairs past column 79",
         dist + std::string(80, ' ') + ", C(3) TO C(4)\nDIST\n",
         {"C(1)-C(2)@1 1,2", "C(3)-C(4)@1 1,2"},
         distance_error + "2."},
        {"LF, CR LF and a lone CR",
         "REM\r\n\r\rEND\n" + dist + "\r\r\nDIST",
         {"other", "other", "other", "other", "C(1)-C(2)@5 1,2"},
         distance_error + "7."},
        {"a UTF-8 byte-order mark", "\xef\xbb\xbf" + dist + "\n", {"C(1)-C(2)@1 1,2"}, ""},
        {"a byte-order mark elsewhere is data",
         "REM\n\xef\xbb\xbf" + dist + "\n",
         {"other", "other"},
         ""},
        {"UTF-16, little-endian",
         std::string("\xff\xfeR\0E\0M\0", 8),
         {},
         "Error reading input: it is in UTF-16; save it as UTF-8 or ASCII."},
        {"UTF-16, big-endian",
         std::string("\xfe\xff\0R\0E\0M", 8),
         {},
         "Error reading input: it is in UTF-16; save it as UTF-8 or ASCII."},
        {"a DIST line of 65,536 characters",
         padded + "\n" + dist,
         {"C(1)-C(2)@1 1,2", "C(1)-C(2)@2 1,2"},
         ""},
        {"a DIST line of 65,537 characters",
         "REM\n" + padded + " \n" + dist,
         {"other"},
         "Error reading line 2" + too_long},
        {"a CONT line of 65,537 characters",
         dist + "\nCONT" + std::string(65533, ' ') + "C(3) TO C(4)\n",
         {"C(1)-C(2)@1 1,2"},
         "Error reading line 2" + too_long},
        // A command or a comment is told by its first column, whatever the line's length.
        {"a long line of blanks and a hash is no command",
         std::string(70000, ' ') + "#HYDROGENS" + std::string(10, 'x') + "\n" + dist + "\n",
         {"other", "C(1)-C(2)@2 1,2"},
         ""},
        {"nor one that begins with a blank at the end of a read",
         std::string(16383, ' ') + "\\LIST 16" + std::string(70000, 'x') + "\n" + dist + "\n",
         {"other", "C(1)-C(2)@2 1,2"},
         ""},
        {"a long indented LIST 16 keeps a command's DIST its own",
         "\\HYDROGENS\n" + std::string(70000, ' ') + "\\LIST 16\n" + dist + "\n",
         {"other", "other", "other"},
         ""},
        {"a long DIST line after blanks",
         std::string(200000, ' ') + dist + "\n",
         {},
         "Error reading line 1" + too_long},
        {"a long REM line",
         "REM" + std::string(300000, 'x') + "\r\n" + dist,
         {"other", "C(1)-C(2)@2 1,2"},
         ""},
        {"a long blank line",
         std::string(300000, '\t') + "\r" + dist,
         {"other", "C(1)-C(2)@2 1,2"},
         ""},
        {"a long CONT line after an other line",
         "END\nCONT" + std::string(70000, ' ') + "\n",
         {"other", "other"},
         ""},
        {"a long last line", std::string(70000, 'x'), {"other"}, ""},
        {"the usual line after a long one",
         std::string(10, ' ') + "REM" + std::string(65530, 'x') + "\nDIST\n",
         {"other"},
         distance_error + "2."},
        // The reader's first read ends after the D: the rest of the keyword is in the next.
        {"a long DIST line whose keyword the first read cuts",
         std::string(65536 + 2 + 65536 - 1, ' ') + dist + "\n",
         {},
         "Error reading line 1" + too_long},
    });
}

// Lines across the reader's buffer, whose refills must not lose or split a line end.
TEST(ReadRestraint, ReadsInputLargerThanItsBuffer) {
    for (const char* line_end : {"\n", "\r\n", "\r"}) {
        std::string input;
        for (int i = 0; i < 30000; ++i)
            input += (i % 3 ? "DIST 1.54,0.01 = C(1) to C(" + std::to_string(i) + ")"
                            : std::string("END")) +
                     line_end;
        reading r = read_all(input + "DIST 9.00,8.00 = C(7) to C(6)");
        ASSERT_EQ(r.error, "") << line_end;
        ASSERT_EQ(r.items.size(), 30001u) << line_end;
        EXPECT_EQ(r.items[29999], "C(1)-C(29999)@30000 1.54,0.01") << line_end;
        EXPECT_EQ(r.items[30000], "C(7)-C(6)@30001 9,8") << line_end;
    }
}

// However few bytes each read of the input gives, lines are read alike: a long line's keyword
// that falls at a read's end is still judged, and so is a line end split between two reads.
TEST(ReadRestraint, ReadsAlikeWhateverEachReadGives) {
    const std::string dist = "DIST 1.5,0.01 = C(1) TO C(2)";
    const std::string inputs[] = {
        std::string(65540, ' ') + dist + "\n",
        std::string(65534, ' ') + dist + "\n",
        "REM\r\n" + dist + "\r\n\r" + dist + "\r",
        std::string(70000, 'x') + "\n" + dist + "\n" + std::string(65536, 'y') + "\r\nDIST",
        "DIST 1,54;0,01 =\nCONT C(1) TO C(2)\n",
    };
    for (const std::string& input : inputs)
        for (std::size_t piece :
             {std::size_t{1}, std::size_t{3}, std::size_t{16}, std::size_t{70001}}) {
            auto whole = test::convert(output_topas_constraints, input);
            auto pieces = test::convert(output_topas_constraints, input, piece);
            EXPECT_EQ(pieces.error, whole.error) << piece << ": " << input.substr(0, 80);
            EXPECT_EQ(pieces.output, whole.output) << piece << ": " << input.substr(0, 80);
        }
    // The hint at decimal commas, given on the CONT line, once lost when the DIST line had
    // been read in pieces.
    EXPECT_EQ(test::convert(output_topas_constraints, inputs[4], 1).error,
              "Error reading atoms on line 1: the element ;0 does not begin with a letter; the "
              "distance and tolerance seem to be written with decimal commas: write them with "
              "points, as in 1.54,0.01.");
    // Read a byte at a time, this line was once passed over with status 0; its blanks run past
    // a read however the input is read.
    // The lines after a long one, which is passed over a read at a time, are read as they are,
    // its CR LF one line end wherever a read ends.
    const std::string blanks_past_reads = std::string(70000, ' ') + dist + "\n";
    for (std::size_t piece : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{16}}) {
        for (const std::string* input : {&inputs[0], &blanks_past_reads})
            EXPECT_EQ(test::convert(output_topas_constraints, *input, piece).error,
                      "Error reading line 1: it is longer than 65536 characters.")
                << piece;
        const auto after_long = test::convert(output_topas_constraints, inputs[3], piece);
        EXPECT_EQ(after_long.output,
                  "Restraint_N(1, \"C1\", \"C2\", rest0000, 1.500000, 0.010000)\n")
            << piece;
        EXPECT_EQ(after_long.error, "Error reading distance and tolerance on line 4.") << piece;
        const auto after_crlf = test::convert(
            output_topas_constraints, std::string(70000, 'x') + "\r\n" + dist + "\r\nDIST", piece);
        EXPECT_EQ(after_crlf.error, "Error reading distance and tolerance on line 3.") << piece;
    }
}

// A stream buffer that hands out its text and then fails, as a file does on an I/O error.
struct failing_buffer : std::streambuf {
    std::string text;
    bool given = false;
    int_type underflow() override {
        if (given) throw read_error();
        given = true;
        setg(text.data(), text.data(), text.data() + text.size());
        return traits_type::to_int_type(text[0]);
    }
};

TEST(ReadRestraint, ReportsAReadErrorRatherThanAnEarlyEnd) {
    failing_buffer buffer;
    for (int i = 0; i < 10000; ++i) buffer.text += "DIST 1.54,0.01 = C(1) to C(2)\nEND\n";
    std::istream in(&buffer);
    restraint_reader reader(in);
    dist_restraint record;
    try {
        while (read_restraint(reader, record) != input_kind::end_of_input) {
        }
        FAIL() << "the read error was taken for the end of the input";
    } catch (const error& e) {
        // The count names the lines handed out before the failed read.
        EXPECT_EQ(e.what(), "Error reading input after line " +
                                std::to_string(current_line(reader.lines)) + ".");
        EXPECT_GT(current_line(reader.lines), 0);
        EXPECT_LT(current_line(reader.lines), 20000);
    }
}

} // namespace
} // namespace fenu

namespace fenu {
namespace {

// The faults that slips of the hand or of a word processor make, each named for what it is.
TEST(ReadRestraint, SaysWhatIsAmissInTheWordsOfALine) {
    const std::string line_error = "Error reading line ";
    const std::string no_directive =
        " is no directive of LIST 16, and Crystals stops there; correct it, or make the line a "
        "REM line.";
    const std::string pair = "DIST 1.5,0.01 = C(1) TO C(2)\n";
    struct {
        const char* name;
        std::string input, error;
    } cases[] = {
        // Within a LIST 16 list every line is a directive, in full or begun; its CONT lines
        // go with a word that is none.
        {"a misspelt directive",
         "\\LIST 16\nDSIT 2.330, 0.020 = NA(1) TO F(1)\nCONT NA(2) TO F(1)\n" + pair,
         line_error + "2: DSIT" + no_directive},
        {"a number where the directive stands", "\\LIST 16\n  1.54,0.01 = C(1) TO C(2)\n",
         line_error + "2: 1.54,0.01" + no_directive},
        {"a long word, shown cut", "\\LIST 16\nABCDEFGHIJKLMNOP 1\n",
         line_error + "2: ABCDEFGHIJKL..." + no_directive},
        {"directives begun and in full, comments and empty lines",
         "#LIST 16\nANGLE 109.5,1 = C(1) TO C(2) TO C(3)\nvibr 0,.01 = C(1) TO C(2)\n"
         "U(IJ)'S 0,.01 = C(1)\nA-DISTANCES 0,.01 = C(1) TO C(2)\nPLAN C(1) until C(6)\n"
         "\\ a comment\n  # and another\n\nrem\nEND\n" +
             pair,
         ""},
        // Without commands, as in a file of restraints alone, other lines are passed over.
        {"no LIST 16", "DSIT 2.330, 0.020 = NA(1) TO F(1)\n" + pair, ""},
        {"after another command", "\\HYDROGENS\nDSIT 2.330\n", ""},
        {"a no-break space", "DIST 1.5,0.01 = C(1)\xc2\xa0TO C(2)\n",
         line_error +
             "1: it holds a no-break space (U+00A0), as a word processor writes one; write "
             "a plain space in its place."},
        {"and in a CONT line",
         "DIST 1.5,0.01 = C(1) TO C(2),\nCONT\xc2\xa0"
         "C(3) TO C(4)\n",
         line_error +
             "2: it holds a no-break space (U+00A0), as a word processor writes one; write "
             "a plain space in its place."},
        {"a decimal comma in the tolerance", "DIST 1.52,0,01 = C(3) TO C(4)\n",
         "Error reading distance and tolerance on line 1: the tolerance 0.000000 is not above "
         "zero; "
         "the distance and tolerance seem to be written with decimal commas: write them with "
         "points, as in 1.54,0.01."},
        {"a tolerance missing", "DIST 1.52 = C(3) TO C(4)\n",
         "Error reading distance and tolerance on line 1: the tolerance is missing."},
        // A fault that comes from none before it is listed, the directive's before its CONT
        // line's.
        {"a directive's numbers, then a CONT line after a REM line",
         "DIST 1.5 0.0000004\nREM x\nCONT C(1) TO C(2)\n",
         "Error reading distance and tolerance on line 1: the tolerance 0.000000 is not above "
         "zero.\nError reading line 3: it is a CONT line after the REM line 2, and may continue "
         "the remark or the DIST directive before it; move the REM line."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(test::convert(output_topas_constraints, c.input).error, c.error) << c.name;
}

} // namespace
} // namespace fenu
