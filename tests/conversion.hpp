// Runs a converter on text in memory: for the converters' tests and the fuzz target.
#pragma once

#include "error.hpp"

#include <sstream> // std::istringstream, std::ostringstream
#include <string>  // std::string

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

} // namespace fenu::test
