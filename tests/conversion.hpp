// Runs a converter on text in memory, and cuts text into lines as the reader does: for the
// converters' tests and the fuzz target.
#pragma once

#include "error.hpp"

#include <algorithm> // std::min
#include <sstream>   // std::istringstream, std::ostringstream
#include <string>    // std::string
#include <vector>    // std::vector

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

/// `input` cut as fgets(line, 80, file) cuts it: after a line feed, or after 79 characters.
inline std::vector<std::string> lines_as_read(const std::string& input) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < input.size();) {
        std::size_t size = std::min<std::size_t>(79, input.size() - i);
        std::size_t lf = input.find('\n', i);
        if (lf != std::string::npos && lf < i + size) size = lf - i + 1;
        lines.push_back(input.substr(i, size));
        i += size;
    }
    return lines;
}

} // namespace fenu::test
