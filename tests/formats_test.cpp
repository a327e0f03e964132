// SPDX-License-Identifier: MIT
// Tests of the format table and the format line.
#include "error.hpp"
#include "formats.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fenu {
namespace {

// The dialogue's texts come from the table, and stay as users and their scripts know them.
TEST(Formats, MakeTheDialogueFromTheTable) {
    EXPECT_EQ(format_prompt(), "Which format do you want to convert to: gsas, topas, exp, gsas2: ");
    // The same wording ends the unknown-format error expected in the last test, so a change to the
    // list of formats shows up in both.
    EXPECT_EQ(format_choices(), "gsas, topas, exp or gsas2");
}

// The whole word must match, whatever its case: a mere beginning such as "g", or a trailing comma
// as in "gsas,", finds no converter.
TEST(Formats, FindTheConverterByTheWordInAnyCase) {
    struct {
        std::string answer;
        converter convert; // null for no format
    } cases[] = {
        {"gsas", output_gsas_constraints},
        {"Gsas", output_gsas_constraints},
        {"GSAS", output_gsas_constraints},
        {"topas", output_topas_constraints},
        {"ToPaS", output_topas_constraints},
        {"Gsas2", output_gsas2_constraints},
        {"gsas,", nullptr},
        {"GSAS3", nullptr},
        {"exp", nullptr}, // a form with no converter without an experiment file
        {"g", nullptr},
        {"", nullptr},
        {"gs\xc3\xa1s", nullptr},
    };
    for (const auto& c : cases) {
        const format_row* row = find_format(c.answer);
        // A missing row and a row without a converter both compare as null here, so this check
        // alone does not tell "exp" from an unknown word.
        EXPECT_EQ(row == nullptr ? nullptr : row->convert, c.convert) << c.answer;
    }
}

// The format line: the word, and after gsas an experiment file and a phase; anything more, or
// after a form that takes no atom list, is refused.
TEST(Formats, ReadTheFormatLine) {
    struct {
        std::vector<std::string> words;
        std::string word, experiment_file;
        int phase;
        std::string error;
    } cases[] = {
        {{"gsas"}, "GSAS", "", 0, ""},
        {{"GSAS", "my phase.EXP"}, "GSAS", "my phase.EXP", 0, ""},
        {{"gsas", "phase.EXP", "2"}, "GSAS", "phase.EXP", 2, ""},
        {{"gsas", "phase.EXP", "9"}, "GSAS", "phase.EXP", 9, ""},
        {{"topas"}, "TOPAS", "", 0, ""},
        {{"Exp", "phase.EXP", "2"}, "EXP", "phase.EXP", 2, ""},
        {{"exp"},
         "",
         "",
         0,
         "Error reading format: exp takes the GSAS experiment file to copy after it, as in exp "
         "phase.EXP."},
        // GSAS-II's labels from the file of the phase that it imports, an experiment file or a
        // CIF, and its data block.
        {{"gsas2", "phase.cif", "2"}, "GSAS2", "phase.cif", 2, ""},
        {{"topas", "phase.EXP"},
         "",
         "",
         0,
         "Error reading format: topas takes no experiment file, and phase.EXP follows it; give "
         "topas alone on its line."},
        {{"gsas", "phase.EXP", "0"},
         "",
         "",
         0,
         "Error reading format: the phase 0 is no number from 1 to 9."},
        {{"gsas", "phase.EXP", "10"},
         "",
         "",
         0,
         "Error reading format: the phase 10 is no number from 1 to 9."},
        {{"gsas", "phase.EXP", "one"},
         "",
         "",
         0,
         "Error reading format: the phase one is no number from 1 to 9."},
        // The phase before the file, the order of a slip.
        {{"gsas", "2", "SUCROSE.EXP"},
         "",
         "",
         0,
         "Error reading format: name the experiment file first, then the phase, as in gsas "
         "SUCROSE.EXP 2."},
        {{"gsas", "phase.EXP", "1", "x"},
         "",
         "",
         0,
         "Error reading format: x follows the phase; give the format, the experiment file and "
         "the phase at the most."},
        {{"gsass", "phase.EXP"},
         "",
         "",
         0,
         "Error: unknown format gsass; choose gsas, topas, exp or gsas2."},
    };
    for (const auto& c : cases) {
        try {
            const format_answer answer = read_format_answer(c.words);
            EXPECT_EQ(c.error, "") << c.words[0];
            EXPECT_EQ(answer.row->word, c.word) << c.words[0];
            EXPECT_EQ(answer.experiment_file, c.experiment_file) << c.words[0];
            EXPECT_EQ(answer.phase, c.phase) << c.words[0];
        } catch (const error& e) {
            EXPECT_EQ(e.what(), c.error) << c.words[0];
        }
    }
}

} // namespace
} // namespace fenu
