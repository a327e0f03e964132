// SPDX-License-Identifier: MIT
// The console on Windows: text typed there read as UTF-16, answers as words or in quotes, and
// the error line written as UTF-16 to a console.
#include "console.hpp"

#include "console-platform.hpp"

#include "console_text.hpp"
#include "scan_rules.hpp"

#include <cstdio>    // stdin
#include <io.h>      // _read, _fileno
#include <iostream>  // std::cerr
#include <iterator>  // std::size
#include <new>       // std::bad_alloc
#include <utility>   // std::move
#include <windows.h> // GetConsoleMode, ReadConsoleW, WriteConsoleW, SetConsoleCtrlHandler

namespace fenu {

// The longest path that Windows opens is 32,767 characters of UTF-16, none more than three
// bytes of UTF-8: the bytes are bounded as they come, and the characters at the answer's end.
constexpr std::size_t max_answer_characters = 32767;
const std::size_t max_answer_size = std::size_t{3} * max_answer_characters;

namespace {

// `answer`, failing, naming `what`, when it is longer than max_answer_characters: each
// character of UTF-8 is one of UTF-16, or two from four bytes on.
std::string checked_length(std::string answer, std::string_view what) {
    std::size_t characters = 0;
    for (char c : answer) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80) characters += byte >= 0xF0 ? 2 : 1;
    }
    if (characters > max_answer_characters)
        fail_reading(what, "it is longer than any name the system opens");
    return answer;
}

using traits = std::streambuf::traits_type;

bool is_line_end(traits::int_type c) {
    return c == '\n' || c == '\r';
}

// Text typed at a Windows console, read as UTF-16 and handed on in UTF-8: the narrow reads
// would give it in the console's code page, which cannot hold every name.
struct console_input : std::streambuf {
    HANDLE console;
    std::string text; // the UTF-8 of the last read

    explicit console_input(HANDLE handle) : console(handle) {}

    int_type underflow() override {
        wchar_t typed[4 * 1024];
        DWORD count = 0;
        if (!ReadConsoleW(console, typed, 4 * 1024, &count, nullptr)) throw input_error();
        if (count == 0) return traits_type::eof();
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

// Standard input that is no console, in text mode, as the C library reads it: its line ends as
// line feeds, and a Ctrl-Z ends it. Each read takes what the pipe holds, without waiting for a
// full buffer, so that a program that answers prompt by prompt is not kept waiting; a pipe is
// read a byte at a time while the answers are read, so that what follows them is left there for
// the program that reads it next. A failed read throws input_error.
struct piped_input : std::streambuf {
    bool whole_blocks = GetFileType(GetStdHandle(STD_INPUT_HANDLE)) != FILE_TYPE_PIPE;
    char buffer[4 * 1024];

    int_type underflow() override {
        const int got = _read(_fileno(stdin), buffer, whole_blocks ? sizeof buffer : 1);
        if (got < 0) throw input_error();
        if (got == 0) return traits_type::eof();
        setg(buffer, buffer, buffer + got);
        return traits_type::to_int_type(buffer[0]);
    }
};

// Ends fenu at Ctrl-C, Ctrl-Break or the closing of its console with a status that says so,
// where the system's own handling could end it with status 0 and a cut output. The handler runs
// on a thread of its own, while the main thread may hold the lock of the stream it writes:
// ExitProcess would run the C runtime's shutdown and wait for that lock for ever.
BOOL WINAPI end_at_interrupt(DWORD) {
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    return TRUE;
}

bool is_console(HANDLE handle) {
    DWORD mode = 0;
    return GetConsoleMode(handle, &mode) != 0;
}

} // namespace

// The answer whose first character `c` is, read on from `in`: a word, or, when it begins with a
// quote, all up to the next same quote on its line. Backslashes are a name's own: they separate
// its folders.
std::string read_rest_of_answer(std::streambuf& in, traits::int_type& c, std::string_view what) {
    std::string answer;
    if (c == '"' || c == '\'') {
        const traits::int_type quote = c;
        for (c = in.sbumpc(); c != quote; c = in.sbumpc()) {
            if (c == traits::eof() || is_line_end(c)) fail_unclosed(what, quote);
            add_to_answer(answer, traits::to_char_type(c), what);
        }
        if (answer.empty()) fail_reading(what, "the answer is empty");
        // What follows the closing quote ends the answer only if it is white space.
        c = in.sgetc();
        if (c == traits::eof() || is_c_space(traits::to_char_type(c)))
            in.sbumpc();
        else
            c = ' ';
        return checked_length(std::move(answer), what);
    }
    for (; c != traits::eof() && !is_c_space(traits::to_char_type(c)); c = in.sbumpc())
        add_to_answer(answer, traits::to_char_type(c), what);
    return checked_length(std::move(answer), what);
}

void prepare_console() {
    (void)SetConsoleCtrlHandler(end_at_interrupt, TRUE);
}

std::streambuf& answer_input() {
    HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
    if (is_console(handle)) {
        static console_input console(handle);
        return console;
    }
    static piped_input piped;
    return piped;
}

std::streambuf& rest_of_standard_input() {
    std::streambuf& input = answer_input();
    if (auto* piped = dynamic_cast<piped_input*>(&input)) piped->whole_blocks = true;
    return input;
}

void pass_over_lf_after(std::streambuf& in) {
    if (in.sgetc() == '\n') in.sbumpc();
}

void end_console() {
    DWORD processes[2];
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (!waits_for_enter(GetConsoleProcessList(processes, 2), is_console(input))) return;
    HANDLE console = CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE) return;
    const wchar_t prompt[] = L"Press Enter to close this window.";
    DWORD count = 0;
    (void)WriteConsoleW(console, prompt, static_cast<DWORD>(std::size(prompt) - 1), &count,
                        nullptr);
    CloseHandle(console);
    // What was typed after the last answer is no Enter for this.
    (void)FlushConsoleInputBuffer(input);
    wchar_t typed[256];
    (void)ReadConsoleW(input, typed, static_cast<DWORD>(std::size(typed)), &count, nullptr);
}

void write_error_line(std::string_view message) {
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
    std::cerr << message << '\n';
}

} // namespace fenu
