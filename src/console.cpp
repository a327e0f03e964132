#include "console.hpp"

#include "console_text.hpp"
#include "error.hpp"
#include "scan_rules.hpp"

#include <iostream> // std::cin, std::cerr
#include <new>      // std::bad_alloc

#ifdef _WIN32
#include <windows.h> // GetConsoleMode, ReadConsoleW, WriteConsoleW
#else
#include <cerrno>     // errno, EINTR
#include <sys/stat.h> // fstat
#include <unistd.h>   // read, STDIN_FILENO
#endif

namespace fenu {

namespace {

using traits = std::streambuf::traits_type;

bool is_line_end(traits::int_type c) {
    return c == '\n' || c == '\r';
}

[[noreturn]] void fail_reading(std::string_view what, const std::string& why) {
    fail("Error reading " + std::string(what) + ": " + why + ".");
}

[[noreturn]] void fail_unclosed(std::string_view what, traits::int_type quote) {
    fail_reading(what, std::string("no closing ") + traits::to_char_type(quote) + " on its line");
}

#ifdef _WIN32

// The answer whose first character `c` is, read on from `in`: a word, or, when it begins with a
// quote, all up to the next same quote on its line. Backslashes are a name's own: they separate
// its folders.
std::string read_rest_of_answer(std::streambuf& in, traits::int_type c, std::string_view what) {
    std::string answer;
    if (c == '"' || c == '\'') {
        const traits::int_type quote = c;
        for (c = in.sbumpc(); c != quote; c = in.sbumpc()) {
            if (c == traits::eof() || is_line_end(c)) fail_unclosed(what, quote);
            answer += traits::to_char_type(c);
        }
        if (answer.empty()) fail_reading(what, "the answer is empty");
        return answer;
    }
    for (; c != traits::eof() && !is_c_space(traits::to_char_type(c)); c = in.sbumpc())
        answer += traits::to_char_type(c);
    return answer;
}

#else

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

#endif

#ifdef _WIN32

// Text typed at a Windows console, read as UTF-16 and handed on in UTF-8: the narrow reads
// would give it in the console's code page, which cannot hold every name.
struct console_input : std::streambuf {
    HANDLE console;
    std::string text; // the UTF-8 of the last read

    explicit console_input(HANDLE handle) : console(handle) {}

    int_type underflow() override {
        wchar_t typed[4 * 1024];
        DWORD count = 0;
        if (!ReadConsoleW(console, typed, 4 * 1024, &count, nullptr) || count == 0)
            return traits_type::eof();
        std::u16string units(typed, typed + count);
        // A character outside the first plane may come in two reads: take its second half too.
        wchar_t second = 0;
        DWORD more = 0;
        if (ends_inside_a_pair(units) && ReadConsoleW(console, &second, 1, &more, nullptr) &&
            more == 1)
            units += static_cast<char16_t>(second);
        if (ends_the_input(units)) return traits_type::eof();
        text = utf8_from_utf16(units);
        setg(text.data(), text.data(), text.data() + text.size());
        return traits_type::to_int_type(text[0]);
    }
};

bool is_console(HANDLE handle) {
    DWORD mode = 0;
    return GetConsoleMode(handle, &mode) != 0;
}

#else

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

#endif

} // namespace

std::streambuf& answer_input() {
#ifdef _WIN32
    HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
    if (is_console(handle)) {
        static console_input console(handle);
        return console;
    }
#else
    // A pipe is read a byte at a time, so that what follows the answers in it is left there: it
    // may be the input itself, named /dev/stdin.
    struct stat status {};
    if (fstat(STDIN_FILENO, &status) == 0 &&
        (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode))) {
        static pipe_input pipe;
        return pipe;
    }
#endif
    return *std::cin.rdbuf();
}

std::string read_answer(std::streambuf& in, std::string_view what) {
    traits::int_type c = in.sbumpc();
    while (c != traits::eof() && is_c_space(traits::to_char_type(c))) c = in.sbumpc();
    if (c == traits::eof()) fail_reading(what, "standard input ended");
    std::string answer;
    try {
        answer = read_rest_of_answer(in, c, what);
    } catch (const std::bad_alloc&) {
        // The text read so far is freed by now, so the message can be made.
        fail_reading(what, "out of memory");
    }
    // No file name holds one, and the system would take the name only up to it.
    if (answer.find('\0') != std::string::npos) fail_reading(what, "the answer holds a NUL byte");
    return answer;
}

void write_error_line(std::string_view message) {
#ifdef _WIN32
    HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    if (is_console(handle)) {
        try {
            const std::u16string units = utf16_from_utf8(std::string(message) + "\r\n");
            const std::wstring wide(units.begin(), units.end());
            DWORD written = 0;
            if (WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written,
                              nullptr))
                return;
        } catch (const std::bad_alloc&) { // NOLINT(bugprone-empty-catch): the bytes, below
        }
        // Not a console to write to after all, or no memory to convert the line: the bytes, as
        // to a file.
    }
#endif
    std::cerr << message << '\n';
}

} // namespace fenu
