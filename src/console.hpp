// The console's side of the dialogue: answers read from standard input, as words or in quotes,
// and the error line written to standard error, in UTF-8 on every system.
#pragma once

#include <streambuf>   // std::streambuf
#include <string>      // std::string
#include <string_view> // std::string_view

namespace fenu {

/// Where the answers come from: standard input, or on Windows, when it is a console, the text
/// typed there in UTF-8, so that any file name can be typed.
std::streambuf& answer_input();

/// Reads the next answer from `in`: leading white space is skipped; an answer that begins with a
/// double or a single quote runs to the next same quote on that line, without the quotes, so
/// that a name pasted in quotes may hold spaces; any other answer is a word, ending at white
/// space. Fails with "Error reading `what`: ..." when the input ends first, a quote is not closed
/// on its line, a quoted answer is empty, or memory runs out.
std::string read_answer(std::streambuf& in, std::string_view what);

// The platform's part, in console-posix.cpp and console-win32.cpp.

/// The answer whose first character `c` is, read on from `in` by the platform's rules for words
/// and quotes. Fails as `read_answer` does for a quote not closed on its line or an empty quoted
/// answer.
std::string read_rest_of_answer(std::streambuf& in, std::streambuf::int_type c,
                                std::string_view what);

/// Fails with "Error reading `what`: `why`.".
[[noreturn]] void fail_reading(std::string_view what, const std::string& why);

/// Fails with "Error reading `what`: no closing `quote` on its line.".
[[noreturn]] void fail_unclosed(std::string_view what, std::streambuf::int_type quote);

/// Writes `message` and a line end to standard error, so that a console shows any name in it as
/// it was typed.
void write_error_line(std::string_view message);

} // namespace fenu
