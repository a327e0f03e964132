#include "formats.hpp"

#include "scan_rules.hpp"

#include <algorithm> // std::find_if, std::transform
#include <iterator>  // std::begin, std::end, std::size

namespace fenu {

namespace {

std::string lower_word(std::size_t row) {
    std::string word(format_table[row].word);
    std::transform(word.begin(), word.end(), word.begin(), c_lower);
    return word;
}

} // namespace

const format_row* find_format(std::string answer) {
    std::transform(answer.begin(), answer.end(), answer.begin(), c_upper);
    const format_row* row = std::find_if(std::begin(format_table), std::end(format_table),
                                         [&](const format_row& r) { return r.word == answer; });
    return row == std::end(format_table) ? nullptr : row;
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
        const char* separator = row + 1 < rows ? ", " : " or ";
        if (row > 0) choices += separator;
        choices += lower_word(row);
    }
    return choices;
}

} // namespace fenu
