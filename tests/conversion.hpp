// Runs a converter on text in memory, and cuts text into lines as the reader does: for the
// converters' tests and the fuzz target.
#pragma once

#include "error.hpp"

#include <sstream> // std::istringstream, std::ostringstream
#include <string>  // std::string
#include <vector>  // std::vector

namespace fenu::test {

struct conversion {
    std::string output; // what the converter wrote, also when it failed
    std::string error;  // the failure's message, empty when it returned
};

template <class Converter> conversion convert(Converter converter, const std::string& input) {
    std::istringstream in(input);
    std::ostringstream out;
    conversion result;
    try {
        converter(in, out);
    } catch (const fenu::error& e) {
        result.error = e.what();
    }
    result.output = out.str();
    return result;
}

/// `input` cut into lines as the reader cuts them, without their line ends: at a line feed, a
/// carriage return and line feed, or a carriage return alone, or after 79 characters, a line end
/// counting as one character.
inline std::vector<std::string> lines_as_read(const std::string& input) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < input.size();) {
        std::string line;
        for (; i < input.size() && line.size() < 79; ++i) {
            if (input[i] == '\n' || input[i] == '\r') {
                i += input.compare(i, 2, "\r\n") == 0 ? 2 : 1;
                break;
            }
            line += input[i];
        }
        lines.push_back(line);
    }
    return lines;
}

} // namespace fenu::test
