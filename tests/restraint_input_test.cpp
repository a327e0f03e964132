#include "error.hpp"
#include "restraint_input.hpp"

#include <gtest/gtest.h>

#include <cmath>   // std::isfinite
#include <cstdio>  // std::sscanf
#include <random>  // std::mt19937
#include <sstream> // std::istringstream
#include <string>
#include <vector>

namespace fenu {
namespace {

struct read_line {
    line_kind kind;
    dist_restraint record;
    std::string atom_field; // a copy: the record's view dies with the next read
};

// Every line of `input` as the reader hands it back, up to the end of the input.
std::vector<read_line> read_all(const std::string& input) {
    std::istringstream in(input);
    restraint_reader reader(in);
    std::vector<read_line> lines;
    for (;;) {
        read_line line{};
        line.kind = read_restraint_line(reader, line.record);
        if (line.kind == line_kind::end_of_input) return lines;
        line.atom_field = std::string(line.record.atom_field);
        lines.push_back(line);
    }
}

std::string read_error(const std::string& input) {
    try {
        read_all(input);
    } catch (const error& e) {
        return e.what();
    }
    return "";
}

TEST(ReadRestraintLine, KnowsDistLinesByTheirFirstFourColumns) {
    struct {
        std::string line;
        line_kind kind;
    } cases[] = {
        {"DIST 1.54,0.01 = C(1) to C(2)\n", line_kind::dist_line},
        {"DIST 1.54,0.01 = C(1) to C(2)", line_kind::dist_line}, // no line feed at the end
        {"dist 1.54,0.01 = C(1) to C(2)\n", line_kind::other_line},
        {" DIST 1.54,0.01 = C(1) to C(2)\n", line_kind::other_line},
        {"DIS\n", line_kind::other_line},
        {"DIS", line_kind::other_line},
        {"\n", line_kind::other_line},
        {"END\n", line_kind::other_line},
    };
    for (const auto& c : cases) {
        auto lines = read_all(c.line);
        ASSERT_EQ(lines.size(), 1u) << c.line;
        EXPECT_EQ(lines[0].kind, c.kind) << c.line;
    }
    EXPECT_TRUE(read_all("").empty());
}

TEST(ReadRestraintLine, SplitsTheColumnsOfADistLine) {
    struct {
        std::string line;
        double distance, tolerance;
        std::string atom_field;
    } cases[] = {
        {"DIST 1.54,0.01 = C(1) to C(2)\n", 1.54, 0.01, "C(1) to C(2)"},
        // The field stops at column 16, so 0.0100 is cut to 0.01 and its last 0 dropped.
        {"DIST 1.5400,0.0100 = C(1) to C(2)\n", 1.54, 0.01, "0 = C(1) to C(2)"},
        {"DIST 1.54 0.01 = C(1) to C(2)\n", 1.54, 0.01, "C(1) to C(2)"},
        {"DIST   +2,-.5e1  C(1) to C(2)\r\n", 2, -5, "C(1) to C(2)"},
        {"DIST 1.54,0.01 =\n", 1.54, 0.01, ""},      // 17 characters: no atom field
        {"DIST 1.54,0.01 =  \r\n", 1.54, 0.01, " "}, // 18 characters and the line end
        {"DIST 1,2\n", 1, 2, ""},
        {"DIST 1.54,0.01 = C(1) to C(2)", 1.54, 0.01, "C(1) to C(2)"},
        {"DIST 1e-400,1 =  C(1) to C(2)\n", 0, 1, "C(1) to C(2)"}, // underflow reads as 0
        {"DIST 0x10,1    = C(1) to C(2)\r", 16, 1, "C(1) to C(2)"},
        {"DIST 1.54\x1a"
         "0.01\x1a  C(1)\x1a",
         1.54, 0.01, "C(1)\x1a"}, // Ctrl-Z is data
    };
    for (const auto& c : cases) {
        auto lines = read_all(c.line);
        ASSERT_EQ(lines.size(), 1u) << c.line;
        ASSERT_EQ(lines[0].kind, line_kind::dist_line) << c.line;
        EXPECT_EQ(lines[0].record.distance.value, c.distance) << c.line;
        EXPECT_EQ(lines[0].record.tolerance.value, c.tolerance) << c.line;
        EXPECT_EQ(lines[0].atom_field, c.atom_field) << c.line;
        EXPECT_EQ(lines[0].record.line_number, 1) << c.line;
    }
}

TEST(ReadRestraintLine, ReportsAFieldWithoutTwoFiniteNumbers) {
    const char* lines[] = {
        "DIST\n",
        "DIST",
        "DISTANCE 1.54,0.01 = C(1) to C(2)\n",
        "DIST 1.54 , 0.01 = C(1) to C(2)\n", // only one character may stand between
        "DIST 1.54,x.01 = C(1) to C(2)\n",
        "DIST 1.54 = C(1) to C(2)\n",
        "DIST 1.54,\n",
        "DIST 1.54\n",
        "DIST inf,0.01 = C(1) to C(2)\n", // inf and nan are no distances
        "DIST 1.54,nan = C(1) to C(2)\n",
        "DIST 1e999,1 = C(1) to C(2)\n",
        "DIST 1e9999999999 C(1) to C(2)\n", // an exponent too long for an int
    };
    for (const char* line : lines)
        EXPECT_EQ(read_error(line), "Error reading distance and tolerance on line 1.") << line;
    // A NUL byte ends the field, as it ends any C string.
    EXPECT_EQ(read_error(std::string("DIST 1.54\0,0.01 = C(1) to C(2)\n", 31)),
              "Error reading distance and tolerance on line 1.");
}

// The field's reader must agree with sscanf(field, "%lf%*c%lf") wherever sscanf reads two
// finite numbers, and fail wherever it does not.
TEST(ReadRestraintLine, ReadsFieldsAsSscanfDoes) {
    const std::string alphabet = "0123456789012345.,.,+-eE   \txXinfa";
    std::mt19937 random(20261222);
    for (int i = 0; i < 200000; ++i) {
        std::string field(12, ' ');
        for (char& c : field) c = alphabet[random() % alphabet.size()];
        double d = 0, t = 0;
        bool expected = std::sscanf(field.c_str(), "%lf%*c%lf", &d, &t) == 2 && std::isfinite(d) &&
                        std::isfinite(t);
        std::string line = "DIST" + field + " C(1) to C(2)\n";
        if (!expected) {
            EXPECT_EQ(read_error(line), "Error reading distance and tolerance on line 1.")
                << '"' << field << '"';
            continue;
        }
        auto lines = read_all(line);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].record.distance.value, d) << '"' << field << '"';
        EXPECT_EQ(lines[0].record.tolerance.value, t) << '"' << field << '"';
    }
}

TEST(ReadRestraintLine, CountsEveryLineAndCutsLongOnesAt79Characters) {
    // 100 characters and a line feed arrive as 79 and then 22; the DIST line after is line 4.
    std::string input = "REM first\n" + std::string(100, 'x') + "\nDIST\n";
    auto lines = read_all("REM first\n" + std::string(100, 'x') + "\nEND\n");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1].kind, line_kind::other_line);
    EXPECT_EQ(read_error(input), "Error reading distance and tolerance on line 4.");

    // A long DIST line: the part past column 79 is a line of its own.
    std::string dist = "DIST 1.54,0.01 = C(1) to C(2)";
    dist += std::string(79 - dist.size(), ' ');
    lines = read_all(dist + "DIST 2,3 = C(3) to C(4)\n");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].atom_field.size(), 79u - 17u);
    EXPECT_EQ(lines[1].record.distance.value, 2);
    EXPECT_EQ(lines[1].record.line_number, 2);
}

// LF, CR LF and a lone CR each end a line and count as one character, so that a file gives the
// same lines and line numbers whichever it uses.
TEST(ReadRestraintLine, EndsLinesAtLfCrLfOrALoneCr) {
    std::string dist78 = "DIST 1.54,0.01 = C(1) to C(2)";
    dist78 += std::string(78 - dist78.size(), ' ');
    const std::string dist79 = dist78 + " ";
    struct {
        std::string name, input;
        std::vector<line_kind> kinds;
        std::string error;
    } cases[] = {
        {"78 characters and LF", dist78 + "\nDIST\n", {line_kind::dist_line}, "line 2"},
        {"78 characters and CR LF", dist78 + "\r\nDIST\r\n", {line_kind::dist_line}, "line 2"},
        {"78 characters and CR", dist78 + "\rDIST\r", {line_kind::dist_line}, "line 2"},
        // One character more, and the line end is a line of its own.
        {"79 characters and LF",
         dist79 + "\nDIST\n",
         {line_kind::dist_line, line_kind::other_line},
         "line 3"},
        {"79 characters and CR LF",
         dist79 + "\r\nDIST\r\n",
         {line_kind::dist_line, line_kind::other_line},
         "line 3"},
        {"79 characters and CR",
         dist79 + "\rDIST\r",
         {line_kind::dist_line, line_kind::other_line},
         "line 3"},
        {"all three mixed",
         "REM\r\n\r\rEND\n" + dist78 + "\r\r\nDIST",
         {line_kind::other_line, line_kind::other_line, line_kind::other_line,
          line_kind::other_line, line_kind::dist_line, line_kind::other_line},
         "line 7"},
        {"a CR LF split by the 79th column",
         std::string(78, 'x') + "\r\nDIST\n",
         {line_kind::other_line},
         "line 2"},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.input);
        restraint_reader reader(in);
        dist_restraint record;
        std::vector<line_kind> kinds;
        try {
            for (line_kind kind;
                 (kind = read_restraint_line(reader, record)) != line_kind::end_of_input;) {
                kinds.push_back(kind);
                EXPECT_EQ(record.atom_field.find_first_of("\r\n"), std::string_view::npos)
                    << c.name; // the line end is no part of the line
            }
            ADD_FAILURE() << c.name << ": no error";
        } catch (const error& e) {
            EXPECT_EQ(e.what(), "Error reading distance and tolerance on " + c.error + ".")
                << c.name;
        }
        EXPECT_EQ(kinds, c.kinds) << c.name;
    }
    // A file with CR line ends only is as many lines as it has CRs, not one long line.
    std::string old_mac;
    for (int i = 0; i < 1000; ++i) old_mac += "DIST 1.54,0.01 = C(1) to C(2)\rEND\r";
    auto lines = read_all(old_mac);
    ASSERT_EQ(lines.size(), 2000u);
    EXPECT_EQ(lines[1998].kind, line_kind::dist_line);
    EXPECT_EQ(lines[1998].atom_field, "C(1) to C(2)");
    EXPECT_EQ(lines[1998].record.line_number, 1999);
}

TEST(ReadRestraintLine, ReadsInputLargerThanItsBuffer) {
    std::string input;
    for (int i = 0; i < 30000; ++i) input += i % 3 ? "DIST 1.54,0.01 = C(1) to C(2)\n" : "END\n";
    auto lines = read_all(input + "DIST 9.00,8.00 = C(7) to C(6)");
    ASSERT_EQ(lines.size(), 30001u);
    EXPECT_EQ(lines[29999].atom_field, "C(1) to C(2)");
    EXPECT_EQ(lines[30000].record.distance.value, 9);
    EXPECT_EQ(lines[30000].atom_field, "C(7) to C(6)");
    EXPECT_EQ(lines[30000].record.line_number, 30001);
}

// A stream buffer that hands out its text and then fails, as a file does on an I/O error.
struct failing_buffer : std::streambuf {
    std::string text;
    bool given = false;
    int_type underflow() override {
        if (given) throw std::ios_base::failure("read error");
        given = true;
        setg(text.data(), text.data(), text.data() + text.size());
        return traits_type::to_int_type(text[0]);
    }
};

bool starts_with(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

TEST(ReadRestraintLine, ReportsAReadErrorRatherThanAnEarlyEnd) {
    failing_buffer buffer;
    for (int i = 0; i < 10000; ++i) buffer.text += "DIST 1.54,0.01 = C(1) to C(2)\nEND\n";
    std::istream in(&buffer);
    restraint_reader reader(in);
    dist_restraint record;
    try {
        while (read_restraint_line(reader, record) != line_kind::end_of_input) {
        }
        FAIL() << "the read error was taken for the end of the input";
    } catch (const error& e) {
        // The count names the lines handed out before the failed read.
        EXPECT_TRUE(starts_with(e.what(), "Error reading input after line ")) << e.what();
        EXPECT_EQ(e.what(),
                  "Error reading input after line " + std::to_string(reader.line_number) + ".");
        EXPECT_LT(reader.line_number, 20000);
    }
}

TEST(SplitAtomField, CutsAtTheSixDelimiters) {
    struct {
        std::string field;
        std::vector<std::string> tokens;
    } cases[] = {
        {"C(1) to C(2)\n", {"C", "1", "C", "2", "\n"}},
        {"C(1) TO C(2)", {"C", "1", "TO", "C", "2"}},
        {"Co(3)", {"C", "3"}},
        {"0 = C(12A),,O(7)\t", {"0", "=", "C", "12A", "O", "7", "\t"}},
        {"C\t1 C 2\r\n", {"C\t1", "C", "2\r\n"}},
        {"  ((to))  ", {}},
        {"", {}},
        {"N1-H1", {"N1-H1"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> tokens;
        for (std::string_view token : split_atom_field(c.field)) tokens.emplace_back(token);
        EXPECT_EQ(tokens, c.tokens) << c.field;
    }
}

// Fields of any length and mix, against a plain scan.
TEST(SplitAtomField, CutsLongFieldsAsAPlainScanDoes) {
    std::mt19937 random(99);
    const std::string alphabet = "Cto() ,1xxxxxxxxxxxx";
    for (int i = 0; i < 3000; ++i) {
        std::string field(random() % 300, ' ');
        for (char& c : field) c = alphabet[random() % (i % 2 ? alphabet.size() : 7)];
        std::vector<std::string> expected, tokens;
        std::string token;
        for (char c : field + " ") {
            if (std::string(" (),to").find(c) == std::string::npos) {
                token += c;
            } else if (!token.empty()) {
                expected.push_back(token);
                token.clear();
            }
        }
        for (std::string_view t : split_atom_field(field)) tokens.emplace_back(t);
        ASSERT_EQ(tokens, expected) << field;
    }
}

} // namespace
} // namespace fenu
