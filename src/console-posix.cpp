// SPDX-License-Identifier: MIT
// The console on POSIX systems: answers read as a shell reads words, from a pipe without
// reading ahead, and the error line.
#include "console.hpp"

#include "console-platform.hpp"

#include "scan_rules.hpp"

#include <algorithm>  // std::copy
#include <cerrno>     // errno, EINTR
#include <climits>    // PATH_MAX
#include <csignal>    // std::signal, SIGPIPE, SIGXFSZ
#include <iostream>   // std::cerr
#include <sys/stat.h> // fstat
#include <unistd.h>   // read, STDIN_FILENO

namespace fenu {

#ifdef PATH_MAX
const std::size_t max_answer_size = PATH_MAX;
#else
const std::size_t max_answer_size = 4096;
#endif

namespace {

using traits = std::streambuf::traits_type;

bool is_line_end(traits::int_type c) {
    return c == '\n' || c == '\r';
}

// Standard input, read with the system's own reads: a pipe one byte at a time while the answers
// are read, so that what follows them is left there, and anything else in blocks. A failed read
// throws input_error.
struct standard_input : std::streambuf {
    bool whole_blocks = false;
    /// The answers ended at a carriage return: a line feed that follows it is no part of what
    /// is read next.
    bool after_cr = false;
    char buffer[64 * 1024]; // static, so zeroed without a loop; each read fills what it takes

    // cppcheck-suppress uninitMemberVar ; the one object is static, and so zeroed already
    standard_input() {
        struct stat status {};
        whole_blocks = fstat(STDIN_FILENO, &status) != 0 ||
                       !(S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode));
    }

    // What the system hands over, at most `size` bytes, at `to`; 0 at the end.
    static std::size_t read_some(char* to, std::size_t size) {
        ssize_t got = 0;
        do got = read(STDIN_FILENO, to, size);
        while (got < 0 && errno == EINTR);
        if (got < 0) throw input_error();
        return static_cast<std::size_t>(got);
    }

    // What the system hands over, as read_some does, less a line feed after the answers' CR.
    std::size_t read_after_cr(char* to, std::size_t size) {
        for (;;) {
            std::size_t got = read_some(to, size);
            if (!after_cr || got == 0) return got;
            after_cr = false;
            if (to[0] != '\n') return got;
            std::copy(to + 1, to + got, to);
            if (--got > 0) return got;
        }
    }

    int_type underflow() override {
        const std::size_t got = read_after_cr(buffer, whole_blocks ? sizeof buffer : 1);
        if (got == 0) return traits_type::eof();
        setg(buffer, buffer, buffer + got);
        return traits_type::to_int_type(buffer[0]);
    }

    // The converters' block reads: what is buffered, else straight from the system.
    std::streamsize xsgetn(char* to, std::streamsize size) override {
        if (size <= 0) return 0;
        const std::streamsize buffered = egptr() - gptr();
        if (buffered > 0) {
            const std::streamsize n = buffered < size ? buffered : size;
            std::copy(gptr(), gptr() + n, to);
            gbump(static_cast<int>(n));
            return n;
        }
        return static_cast<std::streamsize>(read_after_cr(to, static_cast<std::size_t>(size)));
    }
};

standard_input& the_standard_input() {
    static standard_input input;
    return input;
}

} // namespace

void prepare_console() {
    // A write to a pipe whose reader has gone, or past a file-size limit, then fails and is
    // reported, instead of ending fenu without a word.
    (void)std::signal(SIGPIPE, SIG_IGN);
#ifdef SIGXFSZ
    (void)std::signal(SIGXFSZ, SIG_IGN);
#endif
}

std::streambuf& answer_input() {
    return the_standard_input();
}

void pass_over_lf_after(std::streambuf& in) {
    if (&in == &the_standard_input()) the_standard_input().after_cr = true;
}

std::streambuf& rest_of_standard_input() {
    standard_input& input = the_standard_input();
    input.whole_blocks = true;
    return input;
}

// The answer whose first character `c` is, read on from `in` as a POSIX shell reads a word,
// without expanding anything, so that a name may be given as a shell user types it or a
// terminal pastes it: a backslash takes the next character as it is (and a line end after it
// goes, so that a backslash and line end alone make no word); inside double quotes a backslash
// escapes only " and itself; inside single quotes nothing is special; the parts next to each
// other make one word, which unquoted white space ends. A quote closes on its own line, or the
// answer is refused.
std::string read_rest_of_answer(std::streambuf& in, traits::int_type& c, std::string_view what) {
    std::string answer;
    bool quoted = false;
    for (;;) {
        for (; c != traits::eof() && !is_c_space(traits::to_char_type(c)); c = in.sbumpc()) {
            if (c == '\\') {
                c = in.sbumpc();
                if (c == traits::eof()) {
                    add_to_answer(answer, '\\', what);
                    return answer;
                }
                if (c != '\n') add_to_answer(answer, traits::to_char_type(c), what);
                continue;
            }
            if (c != '"' && c != '\'') {
                add_to_answer(answer, traits::to_char_type(c), what);
                continue;
            }
            const traits::int_type quote = c;
            quoted = true;
            for (c = in.sbumpc(); c != quote; c = in.sbumpc()) {
                if (quote == '"' && c == '\\') {
                    c = in.sbumpc();
                    if (c != '"' && c != '\\') add_to_answer(answer, '\\', what);
                }
                if (c == traits::eof() || is_line_end(c)) fail_unclosed(what, quote);
                add_to_answer(answer, traits::to_char_type(c), what);
            }
        }
        if (quoted && answer.empty()) fail_reading(what, "the answer is empty");
        if (!answer.empty()) return answer;
        // Only line continuations so far: the answer is still to come.
        while (c != traits::eof() && is_c_space(traits::to_char_type(c))) c = in.sbumpc();
        if (c == traits::eof()) fail_reading(what, "standard input ended");
    }
}

void end_console() {
    // A terminal window stays open after the program that it shows has ended.
}

void write_error_line(std::string_view message) {
    std::cerr << message << '\n';
}

} // namespace fenu
