// SPDX-License-Identifier: MIT
// Runs a converter on text in memory: for the converters' tests and the fuzz target.
#pragma once

#include "error.hpp"

#include <algorithm> // std::min
#include <cstddef>   // std::size_t
#include <istream>   // std::istream
#include <sstream>   // std::istringstream, std::ostringstream
#include <streambuf> // std::streambuf
#include <string>    // std::string
#include <utility>   // std::move

namespace fenu::test {

struct conversion {
    std::string output; // what the converter wrote, also when it failed
    std::string error;  // the failure's message, empty when it returned
};

/// A stream buffer that hands over `text` at most `piece` bytes a read, as a pipe or a slow device
/// may: the reader must read on until it has what it needs.
struct trickle_buffer : std::streambuf {
    std::string text;
    std::size_t piece = 1;
    std::size_t at = 0;

    trickle_buffer(std::string input, std::size_t piece_size)
        : text(std::move(input)), piece(piece_size) {}

    std::streamsize xsgetn(char* to, std::streamsize size) override {
        const std::size_t n = std::min({static_cast<std::size_t>(size), piece, text.size() - at});
        text.copy(to, n, at);
        at += n;
        return static_cast<std::streamsize>(n);
    }
    int_type underflow() override {
        return at < text.size() ? traits_type::to_int_type(text[at]) : traits_type::eof();
    }
    int_type uflow() override {
        return at < text.size() ? traits_type::to_int_type(text[at++]) : traits_type::eof();
    }
};

/// Runs `converter` on `input`, handed over `piece` bytes a read, or all at once when 0.
template <class Converter>
conversion convert(Converter converter, const std::string& input, std::size_t piece = 0) {
    std::istringstream whole(input);
    trickle_buffer pieces(piece == 0 ? std::string() : input, piece);
    std::istream in(piece == 0 ? static_cast<std::streambuf*>(whole.rdbuf()) : &pieces);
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
