// SPDX-License-Identifier: MIT
// The console's platform-private part: what console.cpp asks of console-posix.cpp and
// console-win32.cpp, and the helpers they share, for reading an answer.
#pragma once

#include <cstddef>     // std::size_t
#include <streambuf>   // std::streambuf
#include <string>      // std::string
#include <string_view> // std::string_view

namespace fenu {

/// Called when the answers read from `in` ended at a carriage return and nothing more has been
/// read: a line feed that follows it is no part of what `in` gives next, where `in` is standard
/// input on POSIX systems. On Windows it is passed over at once.
void pass_over_lf_after(std::streambuf& in);

/// The answer whose first character `c` is, read on from `in` by the platform's rules for words
/// and quotes; `c` is then what ended it, already taken from `in`, or the end of the input. Fails
/// as `read_answer` does.
std::string read_rest_of_answer(std::streambuf& in, std::streambuf::int_type& c,
                                std::string_view what);

/// The most bytes of an answer: a longer one is no name that the system opens.
extern const std::size_t max_answer_size;

/// Adds `c` to `answer`, failing, naming `what`, on a NUL byte and past `max_answer_size`.
void add_to_answer(std::string& answer, char c, std::string_view what);

/// Fails with "Error reading `what`: `why`.".
[[noreturn]] void fail_reading(std::string_view what, const std::string& why);

/// Fails with "Error reading `what`: no closing `quote` on its line.".
[[noreturn]] void fail_unclosed(std::string_view what, std::streambuf::int_type quote);

} // namespace fenu
