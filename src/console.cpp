#include "console.hpp"

#include "error.hpp"
#include "scan_rules.hpp"

#include <iostream> // std::cin, std::cerr
#include <new>      // std::bad_alloc

#ifdef _WIN32
#include <windows.h> // GetConsoleMode, ReadConsoleW, WriteConsoleW, MultiByteToWideChar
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

// The answer whose first character `c` is, read on from `in`.
std::string read_rest_of_answer(std::streambuf& in, traits::int_type c, std::string_view what) {
    std::string answer;
    if (c == '"' || c == '\'') {
        const traits::int_type quote = c;
        for (c = in.sbumpc(); c != quote; c = in.sbumpc()) {
            if (c == traits::eof() || is_line_end(c))
                fail_reading(what, std::string("no closing ") + traits::to_char_type(quote) +
                                       " on its line");
            answer += traits::to_char_type(c);
        }
        if (answer.empty()) fail_reading(what, "the answer is empty");
        return answer;
    }
    for (; c != traits::eof() && !is_c_space(traits::to_char_type(c)); c = in.sbumpc())
        answer += traits::to_char_type(c);
    return answer;
}

#ifdef _WIN32

// Text typed at a Windows console, read as UTF-16 and handed on in UTF-8: the narrow reads
// would give it in the console's code page, which cannot hold every name.
struct console_input : std::streambuf {
    HANDLE console;
    char text[4 * 1024 * 3] = {}; // the UTF-8 of a read: at most three bytes a UTF-16 unit

    explicit console_input(HANDLE handle) : console(handle) {}

    int_type underflow() override {
        wchar_t typed[4 * 1024];
        DWORD count = 0;
        if (!ReadConsoleW(console, typed, 4 * 1024 - 1, &count, nullptr) || count == 0)
            return traits_type::eof();
        // A character outside the first plane may come in two reads: take its second half too.
        if (typed[count - 1] >= 0xD800 && typed[count - 1] < 0xDC00) {
            DWORD more = 0;
            if (ReadConsoleW(console, typed + count, 1, &more, nullptr)) count += more;
        }
        if (typed[0] == 0x1A) return traits_type::eof(); // Ctrl-Z ends the input, as it does there
        int size = WideCharToMultiByte(CP_UTF8, 0, typed, static_cast<int>(count), text,
                                       static_cast<int>(sizeof text), nullptr, nullptr);
        if (size <= 0) return traits_type::eof();
        setg(text, text, text + size);
        return traits_type::to_int_type(text[0]);
    }
};

bool is_console(HANDLE handle) {
    DWORD mode = 0;
    return GetConsoleMode(handle, &mode) != 0;
}

#endif

} // namespace

std::streambuf& answer_input() {
#ifdef _WIN32
    HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
    if (is_console(handle)) {
        static console_input console(handle);
        return console;
    }
#endif
    return *std::cin.rdbuf();
}

std::string read_answer(std::streambuf& in, std::string_view what) {
    traits::int_type c = in.sbumpc();
    while (c != traits::eof() && is_c_space(traits::to_char_type(c))) c = in.sbumpc();
    if (c == traits::eof()) fail_reading(what, "standard input ended");
    try {
        return read_rest_of_answer(in, c, what);
    } catch (const std::bad_alloc&) {
        // The text read so far is freed by now, so the message can be made.
        fail_reading(what, "out of memory");
    }
}

void write_error_line(std::string_view message) {
#ifdef _WIN32
    HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    if (is_console(handle)) {
        try {
            std::string line = std::string(message) + "\r\n";
            int size = MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()),
                                           nullptr, 0);
            std::wstring wide(static_cast<std::size_t>(size), L'\0');
            MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()),
                                wide.data(), size);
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
