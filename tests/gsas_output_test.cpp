// SPDX-License-Identifier: MIT
// Tests of the gsas form's EXPEDT answers.
#include "conversion.hpp"
#include "error.hpp"
#include "gsas_output.hpp"
#include "worked_example.hpp"

#include <gtest/gtest.h>

#include <algorithm> // std::min
#include <ios>       // std::ios_base
#include <sstream>   // std::istringstream
#include <streambuf> // std::streambuf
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

TEST(GsasOutput, NumbersAtomsByTheirSerials) {
    struct {
        std::string atoms;
        std::string i_line;
    } cases[] = {
        {"C(1) to C(2)", "I 1.540000 0.010000 1 2\n"},
        {"C(12A) to O(7)", "I 1.540000 0.010000 12 7\n"}, // digits then letters
        {"Co(27) TO N(28)", "I 1.540000 0.010000 27 28\n"},
        {"N(4) = O(002)", "I 1.540000 0.010000 4 2\n"}, // leading zeros
        {"C(2147483647) to O(1)", "I 1.540000 0.010000 2147483647 1\n"},
        {"C(12345678) to O(123456789)", "I 1.540000 0.010000 12345678 123456789\n"},
        {"C(1000000A) to O(0100)", "I 1.540000 0.010000 1000000 100\n"},
    };
    for (const auto& c : cases) {
        auto result = gsas("DIST 1.54,0.01 = " + c.atoms + "\n");
        EXPECT_EQ(result.error, "") << c.atoms;
        EXPECT_EQ(result.output, c.i_line + "Y\n") << c.atoms;
    }
}

// GSAS names atoms by number alone, from 1: a serial that gives no such number is refused, and
// so are two atoms that would become one, with what to do about it.
TEST(GsasOutput, RefusesAtomsItCannotNumberApart) {
    const std::string numbers_error = "Error reading atom numbers on line 3";
    const std::string advice = "; name the GSAS experiment file after gsas, as in gsas phase.EXP, "
                               "to number the atoms as it does, give each atom a serial of its "
                               "own across elements, or convert to topas.";
    const std::string held_note = "... is longer than 32 characters, which GSAS numbering does "
                                  "not hold; Crystals writes atoms as C(12A).";
    struct {
        std::string atoms, error;
    } cases[] = {
        {"C(99999999999) to C(2)", numbers_error + "."}, // too large for an atom number
        {"C(1) to C(2147483648)", numbers_error + "."},
        {"C(0) to O(7)", numbers_error + ": C(0) has the number 0, and GSAS numbers atoms from 1."},
        {"O(00) to C(1)",
         numbers_error + ": O(00) has the number 0, and GSAS numbers atoms from 1."},
        {"Co(5) TO O(5)",
         numbers_error + ": Co(5) and O(5) have the same number, and GSAS names atoms by number" +
             advice},
        {"C(3) TO C(3A)",
         numbers_error + ": C(3) and C(3A) have the same number, and GSAS names atoms by number" +
             advice},
        {"O(1) TO N(5)",
         numbers_error + ": O(1) has the number of C(1), an atom of another element" + advice},
        {"N(5) TO Cl(2)",
         numbers_error + ": Cl(2) has the number of C(2), an atom of another element" + advice},
        // The letters after the number tell atoms of one element apart.
        {"C(2A) TO N(5)", numbers_error + ": C(2A) has the number of C(2), another atom" + advice},
        {"N(5) TO C(1b)", numbers_error + ": C(1b) has the number of C(1), another atom" + advice},
        // Each atom's words are held to the end, so their length is bounded.
        {"N(7" + std::string(40, 'a') + ") TO C(2)",
         numbers_error + ": the serial 7" + std::string(31, 'a') + held_note},
        {std::string(33, 'X') + "(7) TO C(2)",
         numbers_error + ": the element " + std::string(32, 'X') + held_note},
    };
    for (const auto& c : cases) {
        auto result =
            gsas("DIST 1.54,0.01 = C(1) to C(2)\nEND\nDIST 1.54,0.01 = " + c.atoms + "\n");
        EXPECT_EQ(result.error, c.error) << c.atoms;
        EXPECT_EQ(result.output, "I 1.540000 0.010000 1 2\nY\n") << c.atoms; // kept
    }
}

// One atom is the same element, in any letter case, with the same number and the same letters
// after it, in any letter case.
TEST(GsasOutput, KnowsOneAtomHoweverItIsWritten) {
    struct {
        std::string input, output, error;
    } cases[] = {
        {"DIST 2.1,0.05 = CO(1) TO O(3)\nDIST 2.1,0.05 = Co(1) TO N(4)\n",
         "I 2.100000 0.050000 1 3\nY\nI 2.100000 0.050000 1 4\nY\n", ""},
        {"DIST 1.5,0.01 = C(12) TO O(3)\nDIST 1.5,0.01 = c(012) TO o(03)\n",
         "I 1.500000 0.010000 12 3\nY\nY\n", ""},
        {"DIST 1.0,0.01 = O(4) TO H(5A)\nDIST 1.0,0.01 = O(4) TO H(5a)\n",
         "I 1.000000 0.010000 4 5\nY\nY\n", ""},
        // Once refused with exit status 0: C12A taken for C12, and 1.54 lost.
        {"DIST 1.52,0.02 = C(12) TO C(13)\nDIST 1.54,0.01 = C(12A) TO C(13)\n",
         "I 1.520000 0.020000 12 13\nY\n",
         "Error reading atom numbers on line 2: C(12A) has the number of C(12), another atom"},
        {"DIST 1.0,0.01 = O(4) TO H(5A)\nDIST 1.0,0.01 = O(4) TO H(5B)\n",
         "I 1.000000 0.010000 4 5\nY\n",
         "Error reading atom numbers on line 2: H(5B) has the number of H(5A), another atom"},
        {"DIST 1.5,0.01 = C(11) TO C(12A), C(11) TO C(12B)\n", "I 1.500000 0.010000 11 12\nY\n",
         "Error reading atom numbers on line 1: C(12B) has the number of C(12A), another atom"},
        // Elements longer than seven letters are compared whole, in any letter case.
        {"DIST 1.5,0.01 = Elementum(1) TO O(2), ELEMENTUM(1) TO O(3)\n",
         "I 1.500000 0.010000 1 2\nY\nI 1.500000 0.010000 1 3\nY\n", ""},
        {"DIST 1.5,0.01 = Elementum(1) TO O(2), Elementus(1) TO O(3)\n",
         "I 1.500000 0.010000 1 2\nY\n",
         "Error reading atom numbers on line 1: Elementus(1) has the number of Elementum(1), an "
         "atom of another element"},
        {"DIST 1.5,0.01 = C(1abcdefgh) TO O(2), C(1ABCDEFGH) TO O(3)\n",
         "I 1.500000 0.010000 1 2\nY\nI 1.500000 0.010000 1 3\nY\n", ""},
        {"DIST 1.5,0.01 = C(1abcdefgh) TO O(2), C(1abcdefgi) TO O(3)\n",
         "I 1.500000 0.010000 1 2\nY\n",
         "Error reading atom numbers on line 1: C(1abcdefgi) has the number of C(1abcdefgh), "
         "another atom"},
        // Numbers from the largest that Crystals gives on, held apart from the small ones, and
        // atoms known by number as the small ones' room grows.
        {"DIST 1.5,0.01 = C(20000) TO O(20001), C(20000) TO O(40000)\n",
         "I 1.500000 0.010000 20000 20001\nY\nI 1.500000 0.010000 20000 40000\nY\n", ""},
        {"DIST 1.5,0.01 = C(16384) TO O(16383), O(16384) TO C(1)\n",
         "I 1.500000 0.010000 16384 16383\nY\n",
         "Error reading atom numbers on line 1: O(16384) has the number of C(16384), an atom of "
         "another element"},
        {"DIST 1.5,0.01 = C(1" + std::string(31, 'a') + ") TO " + std::string(32, 'X') + "(2)\n",
         "I 1.500000 0.010000 1 2\nY\n", ""},
        {"DIST 1.5,0.01 = C(5) TO O(3000), N(5) TO C(6)\n", "I 1.500000 0.010000 5 3000\nY\n",
         "Error reading atom numbers on line 1: N(5) has the number of C(5), an atom of another "
         "element"},
    };
    for (const auto& c : cases) {
        auto result = gsas(c.input);
        EXPECT_EQ(result.error.substr(0, c.error.size()), c.error) << c.input;
        EXPECT_EQ(result.error.empty(), c.error.empty()) << c.input;
        EXPECT_EQ(result.output, c.output) << c.input;
    }
}

// A repeated pair writes Y alone when its numbers are written alike, and its own I line when
// they are not, so that every target value of the input is written.
TEST(GsasOutput, WritesYAloneForTheSameRestraintOnTheSamePair) {
    auto result = gsas("DIST 1.54,0.01 = C(1) to C(2)\n"
                       "DIST 1.540,0.0100000001 = C(1) to C(2)\n"
                       "REM a repeated pair with new values\n"
                       "DIST 2.00,0.05 = C(1) to C(2)\n"
                       "DIST 2.00,0.01 = C(1) to C(2)\n"
                       "DIST 1.54,0.01 = C(1) to C(3)\n"
                       "DIST 1.54,0.01 = C(3) to C(1)\n");
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.output, "I 1.540000 0.010000 1 2\nY\nY\n"
                             "I 2.000000 0.050000 1 2\nY\n"
                             "I 2.000000 0.010000 1 2\nY\n"
                             "I 1.540000 0.010000 1 3\nY\n"
                             "I 1.540000 0.010000 3 1\nY\n");
}

// Each pair of a directive is one restraint, with the directive's numbers, and the memory of
// the last pair goes pair by pair.
TEST(GsasOutput, WritesEveryPairOfADirective) {
    auto result = gsas("DIST 1.39,0.01 = C(1) TO C(2), C(1) TO C(2), C(2) TO C(3),\n"
                       "CONT C(3) TO C(4)\n"
                       "DIST 1.39,0.01 = C(3) TO C(4)\n");
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.output, "I 1.390000 0.010000 1 2\nY\nY\n"
                             "I 1.390000 0.010000 2 3\nY\n"
                             "I 1.390000 0.010000 3 4\nY\nY\n");
}

TEST(GsasOutput, WritesNumbersAsPrintfDoes) {
    struct {
        std::string field;
        std::string numbers;
    } cases[] = {
        {"0.0125,1", "0.012500 1.000000"},
        {"1.0000005,2", "1.000001 2.000000"},
        {"0.0078125,0.0000015", "0.007812 0.000002"}, // exact halves round to even
        {"0.0234375,1", "0.023438 1.000000"},
        {".5,6e-7", "0.500000 0.000001"},
        {"123456789,1", "123456789.000000 1.000000"},
        // Past 2^32 a double no longer holds six decimals: written from its value, not its text.
        {"8589934592.000001,4294967296.000001", "8589934592.000002 4294967296.000001"},
        {"9e99,1", "899999999999999994885913076526635532957853702519886258656251089675910276977210"
                   "1980841694466750283776.000000 1.000000"},
        {"1.520, 0.015", "1.520000 0.015000"},
        {"0.970, 0.0049999995", "0.970000 0.005000"},
        {"1.23456789012345678901,2.5e-1", "1.234568 0.250000"},
        // Where x87 arithmetic would round twice.
        {"1,31.6867915", "1.000000 31.686792"},
        {"1,9.2861205", "1.000000 9.286121"},
        {"93263e22,1", "932630000000000068690116608.000000 1.000000"},
    };
    for (const auto& c : cases) {
        auto result = gsas("DIST " + c.field + " = C(1) to C(2)\n");
        EXPECT_EQ(result.error, "") << c.field;
        EXPECT_EQ(result.output, "I " + c.numbers + " 1 2\nY\n") << c.field;
    }
}

// Numbers written before are copied from what was written: a long one must come back whole.
TEST(GsasOutput, WritesANumberAgainAsItWroteItFirst) {
    for (const char* number : {"9e99", "123456789012345.25", "0.000001", "1.5"}) {
        std::string input;
        for (int i = 0; i < 3; ++i)
            input += "DIST " + std::string(number) + "," + number + " = C(" +
                     std::to_string(2 * i + 1) + ") TO O(" + std::to_string(2 * i + 2) + ")\n";
        auto result = gsas(input);
        ASSERT_EQ(result.error, "") << number;
        const std::string first = result.output.substr(0, result.output.find('\n'));
        const std::string numbers = first.substr(0, first.rfind(" 1 2"));
        for (int i = 0; i < 3; ++i)
            EXPECT_NE(result.output.find(numbers + " " + std::to_string(2 * i + 1) + " " +
                                         std::to_string(2 * i + 2) + "\n"),
                      std::string::npos)
                << number << ": " << result.output;
    }
}

TEST(GsasOutput, WritesNothingForAnInputWithoutDistLines) {
    auto result = gsas("REM nothing to convert\nEND\n\n");
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.output, "");
}

TEST(GsasOutput, KeepsTheLinesBeforeAnError) {
    auto result = gsas("DIST 1.54,0.01 = C(1) to C(2)\nDIST 1.54 ,, 0.01 = C(1) to C(2)\n");
    EXPECT_EQ(result.error, "Error reading distance and tolerance on line 2.");
    EXPECT_EQ(result.output, "I 1.540000 0.010000 1 2\nY\n");
    // Pairs before a fault in their directive are written.
    result = gsas("DIST 1.54,0.01 = C(1) to C(2), C(3) to C(4) 5\n");
    EXPECT_EQ(result.error, "Error reading atoms on line 1: words left over after the last atom "
                            "pair.");
    EXPECT_EQ(result.output, "I 1.540000 0.010000 1 2\nY\nI 1.540000 0.010000 3 4\nY\n");
}

// A stream buffer that takes `room` bytes and then no more, or throws when it is full.
struct full_buffer : std::streambuf {
    std::string taken;
    std::size_t room = 0;
    bool throws = false;
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        if (throws && taken.size() + static_cast<std::size_t>(n) > room)
            throw std::ios_base::failure("disk full");
        auto given = std::min(static_cast<std::size_t>(n), room - taken.size());
        taken.append(s, given);
        return static_cast<std::streamsize>(given);
    }
};

// A write that falls short ends the conversion as every other error does, whatever the stream's
// exceptions: nothing is written after it, and nothing calls std::terminate. The output is
// larger than the buffer that fenu writes it from.
TEST(GsasOutput, EndsAtAWriteThatFails) {
    std::string input;
    for (int i = 0; i < 60000; ++i)
        input += "DIST 1.54,0.01 = C(" + std::to_string(i + 3) + ") to C(2)\n";
    for (bool throws : {false, true}) {
        for (std::size_t room : {std::size_t{0}, std::size_t{100}, std::size_t{70000}}) {
            full_buffer buffer;
            buffer.room = room;
            buffer.throws = throws;
            std::istringstream in(input + "DIST 1.54 , 0.01 = C(1) to C(2)\n");
            std::ostream out(&buffer);
            out.exceptions(std::ios::badbit | std::ios::failbit);
            std::string error;
            try {
                output_gsas_constraints(in, out);
            } catch (const write_error&) {
                error = "write";
            } catch (const std::ios_base::failure&) {
                error = "stream";
            }
            EXPECT_EQ(error, throws ? "stream" : "write") << room;
            EXPECT_EQ(buffer.taken, gsas(input).output.substr(0, buffer.taken.size())) << room;
            EXPECT_LE(buffer.taken.size(), room) << room;
            EXPECT_FALSE(out.bad()) << room; // the stream's state is the caller's
        }
    }
}

// An input whose first read gives `text` and whose next read fails.
struct failing_input : std::streambuf {
    std::string text;
    bool given = false;
    std::streamsize xsgetn(char* s, std::streamsize n) override {
        if (given) throw read_error();
        given = true;
        const std::size_t size = std::min(text.size(), static_cast<std::size_t>(n));
        text.copy(s, size);
        return static_cast<std::streamsize>(size);
    }
};

// A read that fails hands the lines before it to the stream, and a stream that then throws
// loses them, but ends the run no other way: the read's error is what the caller gets.
TEST(GsasOutput, ReportsAFailedReadWhenTheStreamThrowsToo) {
    failing_input input;
    input.text = "DIST 1.54,0.01 = C(1) to C(2)\nDIST 1.54,0.01 = C(3) to C(2)\n";
    full_buffer output;
    output.throws = true;
    std::istream in(&input);
    std::ostream out(&output);
    std::string message;
    try {
        output_gsas_constraints(in, out);
    } catch (const error& e) {
        message = e.what();
    }
    EXPECT_EQ(message, "Error reading input after line 2.");
    EXPECT_EQ(output.taken, "");
}

// The faults met before a read that fails are reported with it.
TEST(GsasOutput, ReportsTheFaultsBeforeAFailedRead) {
    failing_input input;
    input.text =
        "DIST 1.54,0.01 = C(1) to C(2)\nDIST 1.54,0.01 = C(1)\nDIST 0,0.01 = C(3) to C(4)\n";
    std::istream in(&input);
    std::ostringstream out;
    std::string message;
    try {
        output_gsas_constraints(in, out);
    } catch (const error& e) {
        message = e.what();
    }
    EXPECT_EQ(message, "Error reading atoms on line 2: words left over after the last atom pair.\n"
                       "Error reading distance and tolerance on line 3: the distance 0.000000 is "
                       "not above zero.\nError reading input after line 3.");
    EXPECT_EQ(out.str(), "I 1.540000 0.010000 1 2\nY\n");
}

// With a GSAS experiment file's atom list, each atom is numbered by its label, however it is
// written, and the serials' own rules do not apply.
TEST(GsasOutput, NumbersAtomsByTheAtomList) {
    atom_list atoms;
    atoms.file_name = "phase.EXP";
    atoms.phase = 2;
    atoms.place = "phase 2 of phase.EXP";
    for (const auto& [label, number] :
         {std::pair{"Co1", 1}, std::pair{"O1", 7}, std::pair{"C12A", 3}, std::pair{"N0", 4},
          std::pair{"C1", 5}})
        add_atom(atoms, {number, label});
    const auto by_list = [&](std::istream& in, std::ostream& out) {
        output_gsas_by_atom_list(in, out, atoms);
    };
    struct {
        std::string input, output, error;
    } cases[] = {
        {"DIST 2.05,0.02 = Co(1) TO O(1)\nDIST 2.05,0.02 = CO(1) to o(1)\n"
         "DIST 1.5,0.01 = c(12A) TO N(0)\nCONT C(1) TO O(1)\n",
         "I 2.050000 0.020000 1 7\nY\nY\nI 1.500000 0.010000 3 4\nY\nI 1.500000 0.010000 5 7\nY\n",
         ""},
        // The identity operator names the atom itself.
        {"DIST 1.9,0.01 = Co(1,1,1,0,0,0) to O(1)\n", "I 1.900000 0.010000 1 7\nY\n", ""},
        {"DIST 2.05,0.02 = Co(1) TO O(1)\nDIST 1.5,0.01 = C(1) to C(2)\n",
         "I 2.050000 0.020000 1 7\nY\n",
         "Error reading atom numbers on line 2: C(2) is not in phase 2 of phase.EXP."},
        {"DIST 1.5,0.01 = C(1) to C(7)\n", "",
         "Error reading atom numbers on line 1: C(7) is not in phase 2 of phase.EXP."},
        {"DIST 1.5,0.01 = C(1) to c(1)\n", "",
         "Error reading atom numbers on line 1: C(1) and c(1) are one atom, number 5 of phase 2 "
         "of phase.EXP."},
    };
    for (const auto& c : cases) {
        auto result = test::convert(by_list, c.input);
        EXPECT_EQ(result.error, c.error) << c.input;
        EXPECT_EQ(result.output, c.output) << c.input;
    }
}

} // namespace
} // namespace fenu
