// SPDX-License-Identifier: MIT
// Tests of the experiment file's reader.
#include "conversion.hpp" // test::trickle_buffer
#include "error.hpp"
#include "gsas_experiment.hpp"

#include <gtest/gtest.h>

#include <map>     // std::map
#include <sstream> // std::istringstream
#include <string>
#include <vector> // std::vector

namespace fenu {
namespace {

using records = std::vector<std::string>;

// The forms in which GSAS has written experiment files.
enum class form { crlf, cr, lf, no_line_ends };

// `lines` in `f`: 80 columns and CR LF, as GSAS writes them on Windows, or CR, as an old Mac
// editor saves them; LF with the blanks at the right dropped, as an editor may leave them; 80
// columns back to back, as GSAS wrote them on UNIX.
std::string written(const records& lines, form f) {
    std::string text;
    for (std::string line : lines) {
        if (f == form::lf) {
            line.erase(line.find_last_not_of(' ') + 1);
            text += line + "\n";
            continue;
        }
        line.resize(80, ' ');
        text += line + (f == form::crlf ? "\r\n" : f == form::cr ? "\r" : "");
    }
    return text;
}

// Real records: the first of SUCROSE.EXP and its phase flags, the header and atoms 10 and 11 of
// IB3.EXP (anisotropic, whose B records hold U23 in the columns of an A record's label), and an
// atom of A_SI3N4X.EXP's second phase.
// Each record whole on a line of its own, as it stands in its file:
// clang-format off
const std::string version = "     VERSION    6";
const std::string one_phase = " EXPR NPHAS     1    0    0    0    0    0    0    0    0";
const std::string two_phases = " EXPR NPHAS     1    1    0    0    0    0    0    0    0";
const std::string sb = "CRS1  AT 10A  SB        0.000000  0.000000  0.000000  1.000000Sb         8 000";
const std::string sb_u = "CRS1  AT 10B  0.015621  0.015621  0.015621  0.004400  0.004400  0.004400  A XU";
const std::string o = "CRS1  AT 11A  O         0.250000  0.250000  0.250000  1.000000O          8 000";
const std::string o_u = "CRS1  AT 11B  0.037608  0.037608  0.037608  0.015591  0.015591  0.015591  A XU";
const std::string si = "CRS2  AT  1A  SI         .770000   .175000   .250000  1.000000SI1        6 000";
// An atom record with a label of all its eight columns, and texture records of IB3's kind,
// whose keys begin as a phase's do.
const std::string long_label =
    "CRS1  AT 12A  F         0.058879  0.140879  0.395700  1.000000F12A_OW1  48 000";
const std::string texture = "CRS1  OD  1A  0.000000";
// clang-format on

// `value` right-aligned in `width` columns.
std::string right(const std::string& value, std::size_t width) {
    return std::string(width > value.size() ? width - value.size() : 0, ' ') + value;
}

// The atom `label` numbered `number` of `phase`, in a record shaped as GSAS writes one.
std::string atom(int phase, int number, const std::string& label) {
    std::string label_columns = label;
    label_columns.resize(8, ' ');
    return "CRS" + std::to_string(phase) + "  AT" + right(std::to_string(number), 3) +
           "A  C         0.100000  0.200000  0.300000  1.000000" + label_columns + "   1 000";
}

std::string natom(int phase, int count) {
    return "CRS" + std::to_string(phase) + "   NATOM" + right(std::to_string(count), 5);
}

struct read_result {
    std::map<std::string, int> numbers; // by label key
    int phase = 0;
    std::string error;
};

read_result read(const std::string& text, int phase = 0, records* kept = nullptr) {
    std::istringstream in(text);
    read_result result;
    try {
        const gsas_experiment experiment =
            read_gsas_experiment(in, "phase.EXP", phase, "gsas", kept != nullptr);
        for (const listed_atom& atom : experiment.atoms.atoms) {
            std::string key;
            for (char c : atom.label)
                if (c != '(' && c != ')') key += static_cast<char>(std::toupper(c));
            result.numbers.emplace(key, atom.number);
        }
        result.phase = experiment.atoms.phase;
        if (kept != nullptr)
            for (std::size_t i = 0; i < record_count(experiment.records); ++i)
                kept->emplace_back(record_at(experiment.records, i));
    } catch (const error& e) {
        result.error = e.what();
    }
    return result;
}

TEST(GsasExperiment, ReadsThePhasesAtomsInEveryForm) {
    struct {
        records file;
        int phase;
        std::map<std::string, int> numbers;
        int phase_taken;
    } cases[] = {
        // The anisotropic atoms' B records are not atoms; an 8-column label is whole; the
        // texture record is no atom.
        {{version, one_phase, natom(1, 3), sb, sb_u, o, o_u, long_label, texture},
         0,
         {{"SB", 10}, {"O", 11}, {"F12A_OW1", 12}},
         1},
        // Phase 2 is flagged off: its atoms make no second phase to choose from.
        {{version, one_phase, sb, si}, 0, {{"SB", 10}}, 1},
        {{version, two_phases, sb, si}, 2, {{"SI1", 1}}, 2},
        // With no NPHAS record, every phase with atoms counts, as in older files.
        {{version, sb, si}, 1, {{"SB", 10}}, 1},
        // NATOM 2: of the records numbered 10, 11 and 12, the third is a leftover of a deleted
        // atom, and its label, that of an atom counted, is no second one.
        {{version, natom(1, 2), sb, o, atom(1, 12, "Sb")}, 0, {{"SB", 10}, {"O", 11}}, 1},
        // The lowest numbers, not the first records.
        {{version, natom(1, 1), o, sb}, 0, {{"SB", 10}}, 1},
    };
    for (const auto& c : cases)
        for (form f : {form::crlf, form::cr, form::lf, form::no_line_ends}) {
            const std::string text = written(c.file, f);
            read_result result = read(text, c.phase);
            EXPECT_EQ(result.error, "") << text;
            EXPECT_EQ(result.numbers, c.numbers) << text;
            EXPECT_EQ(result.phase, c.phase_taken) << text;
        }
}

// A file longer than a read, in every form: the records that the later reads bring are cut as
// they stand, their line ends found past those of the first read.
TEST(GsasExperiment, ReadsAFileLongerThanARead) {
    records file = {version};
    for (int i = 0; i < 5000; ++i) file.push_back("HST  1 CHANS " + std::to_string(i));
    file.push_back(sb);
    file.push_back(o);
    records expected;
    for (const std::string& record : file) expected.push_back(record);
    for (form f : {form::crlf, form::cr, form::lf, form::no_line_ends}) {
        const std::string text = written(file, f);
        ASSERT_GT(text.size(), std::size_t{65536});
        records kept;
        read_result result = read(text, 0, &kept);
        EXPECT_EQ(result.error, "") << static_cast<int>(f);
        EXPECT_EQ(result.numbers, (std::map<std::string, int>{{"SB", 10}, {"O", 11}}))
            << static_cast<int>(f);
        // Every record as it stood, wherever a read ends: a CR LF that a read splits is one
        // line end, with no empty record after it.
        EXPECT_EQ(kept, expected) << static_cast<int>(f);
    }
}

// Reads that hand over a few bytes at a time end between a CR and its LF, and inside records,
// at every place: the records are those of one whole read.
TEST(GsasExperiment, ReadsRecordsWhereverAReadEnds) {
    const records file = {
        version, one_phase, sb, sb_u, o, o_u, "ZZZZZZZZZZZZ  Last EXP file record"};
    for (form f : {form::crlf, form::cr, form::lf, form::no_line_ends})
        for (std::size_t piece : {1u, 2u, 3u, 7u, 79u, 81u, 82u}) {
            const std::string text = written(file, f);
            test::trickle_buffer pieces(text, piece);
            std::istream in(&pieces);
            const gsas_experiment experiment =
                read_gsas_experiment(in, "phase.EXP", 0, "gsas", true);
            records kept;
            for (std::size_t i = 0; i < record_count(experiment.records); ++i)
                kept.emplace_back(record_at(experiment.records, i));
            EXPECT_EQ(kept, file) << static_cast<int>(f) << " " << piece;
            EXPECT_EQ(experiment.atoms.atoms.size(), 2u) << static_cast<int>(f) << " " << piece;
        }
}

TEST(GsasExperiment, ReadsLinesAndRecordsAsTheyStand) {
    struct {
        std::string text;
        std::map<std::string, int> numbers;
    } cases[] = {
        // Every line end; columns past the 80th are none of the record, however long the line;
        // the end-of-file mark of an MS-DOS editor after the last line.
        {version + "\r" + atom(1, 1, "C1") + "\n" + atom(1, 2, "C2") + std::string(100000, 'x') +
             "\r\n" + atom(1, 3, "C3") + "\r\n\x1A",
         {{"C1", 1}, {"C2", 2}, {"C3", 3}}},
        // A record cut short after its label.
        {version + "\n" + atom(1, 9, "S1").substr(0, 65) + "\nCRS1  AT  9\n", {{"S1", 9}}},
        // Records without line ends, the last one short, and a line end after it.
        {written({version, atom(1, 4, "N4")}, form::no_line_ends) + atom(1, 5, "N5").substr(0, 70) +
             "\r\n",
         {{"N4", 4}, {"N5", 5}}},
        // The atoms of phase 9, the last that GSAS numbers.
        {written({version, " EXPR NPHAS     0    0    0    0    0    0    0    0    1", natom(9, 1),
                  atom(9, 7, "P7")},
                 form::crlf),
         {{"P7", 7}}},
    };
    for (const auto& c : cases) {
        read_result result = read(c.text);
        EXPECT_EQ(result.error, "") << c.text.substr(0, 300);
        EXPECT_EQ(result.numbers, c.numbers) << c.text.substr(0, 300);
    }
    // Every record is kept, as it stood, for a copy of the file; a line end after the last
    // record of a file without line ends is none of its columns.
    for (const char* after : {"", "\n", "\r\n", "\r"}) {
        records kept;
        read(written({version, "", sb, sb_u}, form::no_line_ends) + after, 0, &kept);
        EXPECT_EQ(kept, (records{version, "", sb, sb_u})) << std::string(after).size();
    }
}

TEST(GsasExperiment, RefusesAFileThatNumbersNoAtomsOrAtomsAlike) {
    const std::string on_line = "Error reading phase.EXP on line 3: ";
    struct {
        records file;
        int phase;
        std::string error;
    } cases[] = {
        {{version}, 0, "Error reading phase.EXP: it holds no atoms of any phase."},
        {{version, natom(1, 0), sb}, 0, "Error reading phase.EXP: it holds no atoms of any phase."},
        {{version, sb}, 2, "Error reading phase.EXP: it holds no atoms of phase 2."},
        {{version, atom(1, 1, "C1"), atom(3, 1, "C1"), atom(2, 1, "C1")},
         0,
         "Error reading phase.EXP: it holds atoms of phases 1, 2 and 3; name one after it, as "
         "in gsas phase.EXP 1."},
        {{version, two_phases, sb, si},
         0,
         "Error reading phase.EXP: it holds atoms of phases 1 and 2; name one after it, as in "
         "gsas phase.EXP 1."},
        // An NPHAS record after the atoms, as GSAS never writes it, turns off the phase read.
        {{version, sb, si, " EXPR NPHAS     0    1"},
         0,
         "Error reading phase.EXP: it holds atoms of phase 2; name one after it, as in gsas "
         "phase.EXP 2."},
        {{version, one_phase, sb, si}, 2, "Error: phase 2 of phase.EXP is not in use."},
        {{version, " EXPR NPHAS     4", "CRS1  AT001A  C"},
         0,
         "Error: phase 1 of phase.EXP is macromolecular, and fenu numbers the atoms of other "
         "phases only."},
        {{version, " EXPR NPHAS     4    1", "CRS1  AT001A  C", si},
         1,
         "Error: phase 1 of phase.EXP is macromolecular, and fenu numbers the atoms of other "
         "phases only."},
        {{version, " EXPR NPHAS     1    x"},
         0,
         "Error reading phase.EXP on line 2: the flag \"x\" of phase 2 is no number from 0 to 4."},
        {{version, " EXPR NPHAS     5", sb},
         0,
         "Error reading phase.EXP on line 2: the flag \"5\" of phase 1 is no number from 0 to 4."},
        {{version, sb, "CRS1   NATOM   x1"}, 0, on_line + "the atom count \"x1\" is no number."},
        {{version, atom(1, 1, "C1"), "CRS1  AT x1A  C"},
         0,
         on_line + "the atom number \"x1\" is no number from 1 to 999."},
        {{version, atom(1, 1, "C1"), atom(1, 1, "C2").replace(10, 1, "0")},
         0,
         on_line + "the atom number \"0\" is no number from 1 to 999."},
        {{version, atom(1, 1, "C1"), "CRS1  AT   A  C"},
         0,
         on_line + "the atom number \"\" is no number from 1 to 999."},
        {{version, atom(1, 1, "C(1)"), atom(1, 2, "c1")},
         0,
         on_line + "the atom c1 has the label of the atom on line 2, and the restraints name "
                   "atoms by label."},
        {{version, atom(1, 1, "C1"), atom(1, 1, "C2")},
         0,
         on_line + "the atom C2 has the number 1 of the atom on line 2."},
        // A record without a label is an atom all the same.
        {{version, atom(1, 1, ""), atom(1, 1, "C1")},
         0,
         on_line + "the atom C1 has the number 1 of the atom on line 2."},
        {{version, natom(1, 1), atom(1, 1, "C1"), atom(1, 1, "")},
         0,
         "Error reading phase.EXP on line 4: the atom without a label has the number 1 of the "
         "atom on line 3."},
        // Faults in a phase not taken are not this conversion's.
        {{version, atom(1, 1, "C1"), atom(2, 0, "C1"), atom(2, 1, "C1")}, 1, ""},
    };
    for (auto& c : cases) {
        // As GSAS ends every file: a third record, too, so that the records without line ends
        // make a first line too long to be one.
        c.file.push_back("ZZZZZZZZZZZZ  Last EXP file record");
        EXPECT_EQ(read(written(c.file, form::crlf), c.phase).error, c.error) << c.file[1];
        // Without line ends, records are named by number.
        std::string error = c.error;
        for (auto at = error.find(" line "); at != std::string::npos; at = error.find(" line "))
            error.replace(at, 6, " record ");
        EXPECT_EQ(read(written(c.file, form::no_line_ends), c.phase).error, error) << c.file[1];
    }
}

// A file cut short, as one copied in part or still being written is, is refused: it would pass
// for a whole file, and a copy of it would lack its last records.
TEST(GsasExperiment, RefusesAFileCutShort) {
    const records file = {version, one_phase, natom(1, 2),
                          sb,      o,         "ZZZZZZZZZZZZ  Last EXP file record"};
    const std::string cut = "Error reading phase.EXP: it ends in the middle of ";
    const std::string advice =
        "), as a file copied in part or still being written does; name a whole experiment file.";
    struct {
        std::string text;
        std::string error;
    } cases[] = {
        // Whole in each form, the blanks at the end of the last line cut or not.
        {written(file, form::crlf), ""},
        {written(file, form::lf), ""},
        {written(file, form::no_line_ends), ""},
        {written(file, form::no_line_ends).substr(0, 6 * 80 - 44) + "\n", ""},
        // Cut in the middle of a line, or of a record.
        {written(file, form::crlf).substr(0, 3 * 82 + 40),
         cut + "line 4 (no line end after it" + advice},
        {written(file, form::crlf).substr(0, 6 * 82 - 1), ""}, // a CR at the very end is a line end
        {written(file, form::lf).substr(0, written(file, form::lf).size() - 1),
         cut + "line 6 (no line end after it" + advice},
        {written(file, form::no_line_ends).substr(0, 4 * 80 + 70),
         cut + "record 5 (70 of its 80 columns" + advice},
        // Cut between records, after the atoms that NATOM counts, or before them.
        {written(file, form::crlf).substr(0, 4 * 82),
         "Error reading phase.EXP on line 3: phase 1 counts 2 atoms, and the file holds 1 of them; "
         "it may be cut short."},
    };
    for (const auto& c : cases) EXPECT_EQ(read(c.text).error, c.error) << c.text;
}

TEST(GsasExperiment, RefusesWhatIsNoExperimentFile) {
    const std::string refusal = "Error reading phase.EXP: it is no GSAS experiment file.";
    for (const std::string& text :
         {std::string(), std::string("DIST 1.54,0.01 = C(1) TO C(2)\n"), "\n" + version + "\n",
          "      DESCR    no version\r\n" + version + "\r\n"})
        EXPECT_EQ(read(text).error, refusal) << text;
    // Records back to back, as a first line of two records says, hold no line end: a file of
    // lines whose first is long would be read across its lines.
    EXPECT_EQ(read(written({version, one_phase, natom(1, 2)}, form::no_line_ends) + "\r\n" + sb +
                   "\r\n" + o + "\r\n")
                  .error,
              "Error reading phase.EXP on record 4: it holds a line end within its 80 columns, and "
              "a file of records without line ends holds none; save the experiment file again "
              "from GSAS or EXPGUI.");
}

// A stream buffer that hands out the start of its text in one read and then fails, as a file
// does on an I/O error.
struct failing_buffer : std::streambuf {
    std::string text;
    bool given = false;
    std::streamsize xsgetn(char* s, std::streamsize n) override {
        if (given) throw read_error();
        given = true;
        return static_cast<std::streamsize>(text.copy(s, static_cast<std::size_t>(n)));
    }
};

TEST(GsasExperiment, ReportsAReadErrorAfterTheRecordsRead) {
    for (form f : {form::crlf, form::no_line_ends}) {
        failing_buffer buffer;
        records file = {version};
        for (int n = 1; n <= 999; ++n) file.push_back(atom(1, n, "C" + std::to_string(n)));
        buffer.text = written(file, f);
        std::istream in(&buffer);
        try {
            read_gsas_experiment(in, "phase.EXP", 0);
            ADD_FAILURE() << "the read error was taken for the end of the file";
        } catch (const error& e) {
            // 64 KiB, of 82 or 80 bytes a record, the last not whole.
            EXPECT_EQ(std::string(e.what()), f == form::crlf
                                                 ? "Error reading phase.EXP after line 799."
                                                 : "Error reading phase.EXP after record 819.");
        }
    }
}

} // namespace
} // namespace fenu
