// SPDX-License-Identifier: MIT
// The console's side of the dialogue: answers read from standard input, as words or in quotes,
// and the error line written to standard error, in UTF-8 on every system.
#pragma once

#include "error.hpp" // read_error

#include <cstddef>     // std::size_t
#include <streambuf>   // std::streambuf
#include <string>      // std::string
#include <string_view> // std::string_view
#include <vector>      // std::vector

namespace fenu {

/// Sets the process up for the dialogue and the conversion: a write to a pipe whose reader is
/// gone, or past a file-size limit, fails and is reported rather than ending fenu in silence; on
/// Windows, Ctrl-C ends it with a status that is not 0.
void prepare_console();

/// Where the answers come from: standard input, read without reading ahead of the answers when
/// it is a pipe, so that the input may follow them there; or on Windows, when it is a console,
/// the text typed there in UTF-8, so that any file name can be typed. A failed read throws
/// `input_error`.
std::streambuf& answer_input();

/// Thrown by `answer_input()` when standard input cannot be read: a read error, also to the
/// reader of an input that follows the answers there.
struct input_error : read_error {
    input_error() : read_error("standard input could not be read") {}
};

/// What is left of standard input after the answers, read in large blocks from now on: the
/// input, when it is standard input.
std::streambuf& rest_of_standard_input();

/// Reads the next answer from `in`: leading white space is skipped; an answer that begins with a
/// double or a single quote runs to the next same quote on that line, without the quotes, so
/// that a name pasted in quotes may hold spaces; any other answer is a word, ending at white
/// space. Fails with "Error reading `what`: ..." when the input ends first or cannot be read, a
/// quote is not closed on its line, a quoted answer is empty, the answer holds a NUL byte or is
/// longer than any name the system opens, or memory runs out.
std::string read_answer(std::streambuf& in, std::string_view what);

/// Reads an answer as `read_answer` does, and the words after it on its line, `most` words in
/// all at the most, and then passes over the rest of the line up to and including its end (LF,
/// CR LF or CR) when it holds only white space: what follows in `in` starts on the next line.
std::vector<std::string> read_answer_line(std::streambuf& in, std::string_view what,
                                          std::size_t most);

/// True when fenu, ending, should wait for Enter before its console window closes: when it is
/// the one process of `console_processes` attached to its console, as when started from a file
/// manager, whose window would close at once, and that console is its standard input.
bool waits_for_enter(unsigned long console_processes, bool input_is_console);

/// Called as fenu ends: on Windows, in a console window made for fenu alone, says "Press Enter
/// to close this window." on the console (not on standard output) and waits for Enter.
/// Elsewhere, and started from a console, a script or a pipe, returns at once.
void end_console();

/// Writes `message` and a line end to standard error, so that a console shows any name in it as
/// it was typed.
void write_error_line(std::string_view message);

} // namespace fenu
