// SPDX-License-Identifier: MIT
// The format line's words: the form, the experiment file and the phase.
#include "formats.hpp"

#include "error.hpp"
#include "scan_rules.hpp"

#include <algorithm> // std::find_if, std::transform
#include <iterator>  // std::begin, std::end, std::size

namespace fenu {

namespace {

// The table holds its words in upper case as views, so a copy is lowered. `row` must be a valid
// index, as it is not checked here.
std::string lower_word(std::size_t row) {
    std::string word(format_table[row].word);
    std::transform(word.begin(), word.end(), word.begin(), c_lower);
    return word;
}

} // namespace

const format_row* find_format(std::string answer) {
    // `answer` is a copy, so the caller keeps the word as typed for its messages.
    std::transform(answer.begin(), answer.end(), answer.begin(), c_upper);
    const format_row* row = std::find_if(std::begin(format_table), std::end(format_table),
                                         [&](const format_row& r) { return r.word == answer; });
    return row == std::end(format_table) ? nullptr : row;
}

format_answer read_format_answer(const std::vector<std::string>& words) {
    format_answer answer;
    // `at` throws on an empty list, so the plain `words[0]` below always has a word to read.
    answer.row = find_format(words.at(0));
    if (answer.row == nullptr)
        fail("Error: unknown format ", shown(words[0]), "; choose ", format_choices(), ".");
    // The row points into `format_table`, so the difference is its index: EXP is row 2 and gives
    // "exp".
    answer.word = lower_word(static_cast<std::size_t>(answer.row - format_table));
    if (words.size() == 1) {
        if (answer.row->convert == nullptr)
            fail("Error reading format: ", shown(words[0]),
                 " takes the GSAS experiment file to copy after it, as in ", answer.word,
                 " phase.EXP.");
        return answer;
    }
    if (answer.row->convert_with_experiment == nullptr)
        fail("Error reading format: ", shown(words[0]), " takes no experiment file, and ",
             shown(words[1]), " follows it; give ", shown(words[0]), " alone on its line.");
    answer.experiment_file = words[1];
    // The phase typed first, as in gsas 2 SUCROSE.EXP.
    if (words.size() == 3 && words[1].size() == 1 && words[1][0] >= '1' && words[1][0] <= '9')
        fail("Error reading format: name the experiment file first, then the phase, as in ",
             answer.word, " ", shown_name(words[2]), " ", words[1], ".");
    // The phase stays 0. A lone digit here, as in "gsas 2", is taken as the file's name, since the
    // check above needs three words.
    if (words.size() == 2) return answer;
    const std::string& phase = words[2];
    // The length is tested first, so that an empty word is never indexed and "12" is refused
    // rather than read as 1.
    if (phase.size() != 1 || phase[0] < '1' || phase[0] > '9')
        fail("Error reading format: the phase ", shown(phase), " is no number from 1 to 9.");
    answer.phase = phase[0] - '0';
    // Tested last, so a bad phase is reported before a surplus word.
    if (words.size() > 3)
        fail("Error reading format: ", shown(words[3]),
             " follows the phase; give the format, the experiment file and the phase at the most.");
    return answer;
}

std::string format_prompt() {
    std::string prompt = "Which format do you want to convert to: ";
    for (std::size_t row = 0; row < std::size(format_table); ++row) {
        if (row > 0) prompt += ", ";
        prompt += lower_word(row);
    }
    return prompt + ": ";
}

std::string format_choices() {
    std::string choices;
    const std::size_t rows = std::size(format_table);
    for (std::size_t row = 0; row < rows; ++row) {
        // With four rows, rows 1 and 2 follow a comma and row 3 follows " or "; row 0 takes no
        // separator.
        const char* separator = row + 1 < rows ? ", " : " or ";
        if (row > 0) choices += separator;
        choices += lower_word(row);
    }
    return choices;
}

} // namespace fenu
