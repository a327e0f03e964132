// SPDX-License-Identifier: MIT
// The console of the dialogue: the answers read as words or in quotes, and the error line.
#include "console.hpp"

#include "console-platform.hpp"

#include "error.hpp"
#include "scan_rules.hpp"

#include <new> // std::bad_alloc

namespace fenu {

namespace {

using traits = std::streambuf::traits_type;

bool is_blank(traits::int_type c) {
    return c != traits::eof() && c != '\n' && c != '\r' && is_c_space(traits::to_char_type(c));
}

// What `read()` returns; when memory runs out or standard input cannot be read, fails as
// "Error reading `what`: ...".
template <class Read> auto reading(std::string_view what, Read read) {
    try {
        return read();
    } catch (const std::bad_alloc&) {
        // The text read so far is freed by now, so the message can be made.
        fail_reading(what, "out of memory");
    } catch (const input_error& e) {
        // Taken for the end of the answer, it would name a file that nobody typed.
        fail_reading(what, e.what());
    }
}

// The next answer from `in`, with `c` then what ended it.
std::string read_word(std::streambuf& in, std::string_view what, traits::int_type& c) {
    return reading(what, [&] {
        c = in.sbumpc();
        while (c != traits::eof() && is_c_space(traits::to_char_type(c))) c = in.sbumpc();
        if (c == traits::eof()) fail_reading(what, "standard input ended");
        return read_rest_of_answer(in, c, what);
    });
}

} // namespace

void fail_reading(std::string_view what, const std::string& why) {
    fail("Error reading ", what, ": ", why, ".");
}

void fail_unclosed(std::string_view what, traits::int_type quote) {
    fail_reading(what, std::string("no closing ") + traits::to_char_type(quote) + " on its line");
}

void add_to_answer(std::string& answer, char c, std::string_view what) {
    // Refused as they come, so that endless input is not held: no file name holds a NUL, and the
    // system would take the name only up to it.
    if (c == '\0') fail_reading(what, "the answer holds a NUL byte");
    if (answer.size() == max_answer_size)
        fail_reading(what, "it is longer than any name the system opens");
    answer += c;
}

bool waits_for_enter(unsigned long console_processes, bool input_is_console) {
    // A console shared with the shell or script that started fenu stays open after it.
    return console_processes == 1 && input_is_console;
}

std::string read_answer(std::streambuf& in, std::string_view what) {
    traits::int_type end = 0;
    return read_word(in, what, end);
}

std::vector<std::string> read_answer_line(std::streambuf& in, std::string_view what,
                                          std::size_t most) {
    traits::int_type c = 0;
    std::vector<std::string> words{read_word(in, what, c)};
    reading(what, [&] {
        for (;;) {
            while (is_blank(c)) c = in.sbumpc();
            if (c == traits::eof() || c == '\n') return;
            if (c == '\r') {
                // A CR ends the line at once: waiting for the byte after it would hang a program
                // that answers and then waits for fenu. An LF after it is passed over: now if it
                // has been read already, else when it is.
                if (in.in_avail() > 0) {
                    if (in.sgetc() == '\n') in.sbumpc();
                } else {
                    pass_over_lf_after(in);
                }
                return;
            }
            if (words.size() == most) return; // the caller refuses a line of so many
            words.push_back(read_rest_of_answer(in, c, what));
        }
    });
    return words;
}

} // namespace fenu
