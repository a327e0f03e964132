// The console on POSIX systems: answers read as a shell reads words, a pipe read without
// reading ahead, and the error line.
#include "console.hpp"

#include "scan_rules.hpp"

#include <cerrno>     // errno, EINTR
#include <iostream>   // std::cin, std::cerr
#include <sys/stat.h> // fstat
#include <unistd.h>   // read, STDIN_FILENO

namespace fenu {

namespace {

using traits = std::streambuf::traits_type;

bool is_line_end(traits::int_type c) {
    return c == '\n' || c == '\r';
}

// Standard input read one byte at a time, and never ahead of the answer being read.
struct pipe_input : std::streambuf {
    char byte = 0;

    int_type underflow() override {
        ssize_t got = 0;
        do got = read(STDIN_FILENO, &byte, 1);
        while (got < 0 && errno == EINTR);
        if (got != 1) return traits_type::eof();
        setg(&byte, &byte, &byte + 1);
        return traits_type::to_int_type(byte);
    }
};

} // namespace

// The answer whose first character `c` is, read on from `in` as a POSIX shell reads a word,
// without expanding anything, so that a name may be given as a shell user types it or a
// terminal pastes it: a backslash takes the next character as it is (and a line end after it
// goes); inside double quotes a backslash escapes only " and itself; inside single quotes
// nothing is special; the parts next to each other make one word, which unquoted white space
// ends. A quote closes on its own line, or the answer is refused.
std::string read_rest_of_answer(std::streambuf& in, traits::int_type c, std::string_view what) {
    std::string answer;
    bool quoted = false;
    for (; c != traits::eof() && !is_c_space(traits::to_char_type(c)); c = in.sbumpc()) {
        if (c == '\\') {
            c = in.sbumpc();
            if (c == traits::eof()) return answer + '\\';
            if (c != '\n') answer += traits::to_char_type(c);
            continue;
        }
        if (c != '"' && c != '\'') {
            answer += traits::to_char_type(c);
            continue;
        }
        const traits::int_type quote = c;
        quoted = true;
        for (c = in.sbumpc(); c != quote; c = in.sbumpc()) {
            if (quote == '"' && c == '\\') {
                c = in.sbumpc();
                if (c != '"' && c != '\\') answer += '\\';
            }
            if (c == traits::eof() || is_line_end(c)) fail_unclosed(what, quote);
            answer += traits::to_char_type(c);
        }
    }
    if (answer.empty() && quoted) fail_reading(what, "the answer is empty");
    return answer;
}

std::streambuf& answer_input() {
    // A pipe is read a byte at a time, so that what follows the answers in it is left there: it
    // may be the input itself, named /dev/stdin.
    struct stat status {};
    if (fstat(STDIN_FILENO, &status) == 0 &&
        (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode))) {
        static pipe_input pipe;
        return pipe;
    }
    return *std::cin.rdbuf();
}

void write_error_line(std::string_view message) {
    std::cerr << message << '\n';
}

} // namespace fenu
