// SPDX-License-Identifier: MIT
// Reads the lines of a text file whole, with their numbers as an editor shows them, in memory
// that stays flat however long a line is.
#pragma once

#include <algorithm>   // std::min
#include <cstddef>     // std::size_t
#include <cstdint>     // std::int64_t
#include <cstring>     // std::memchr
#include <istream>     // std::istream
#include <memory>      // std::unique_ptr
#include <streambuf>   // std::streambuf
#include <string_view> // std::string_view

namespace fenu {

/// The longest line, in characters without its line end, that is handed back whole.
constexpr std::size_t max_line_length = 65536;

/// Reading state of one pass over an input: its bytes ahead of the current line, and the count
/// of lines read so far (the first line is line 1). Its fields are the reader's own; callers ask
/// the functions below.
struct line_reader {
    explicit line_reader(std::istream& in);

    std::streambuf* input;
    /// `capacity` bytes and one, left uninitialised, from the first read on: a small input
    /// touches only the few pages it fills.
    std::unique_ptr<char[]> buffer;
    std::size_t capacity = 0;
    std::size_t next = 0;   ///< the first byte of `buffer` not yet handed out
    std::size_t filled = 0; ///< one past the last byte read into `buffer`
    /// The first carriage return at or after `next`, or `filled` when there is none: files with
    /// LF line ends are then searched for one once a buffer, not once a line.
    std::size_t next_cr = 0;
    bool at_end = false;  ///< the input has nothing more to give
    bool started = false; ///< the start of the input has been checked for a byte-order mark
    /// The line last handed back is longer than max_line_length: only its start was given, and
    /// the rest is passed over by the next call.
    bool long_line = false;
    std::int64_t line_number = 0;
};

/// Hands back the next line in `text`, without its line end, and counts it; false, with `text`
/// empty, at the end of the input. A line ends at a line feed, a carriage return and line feed, or
/// a carriage return alone. A UTF-8 byte-order mark before the first line is skipped. A line longer
/// than max_line_length makes `is_cut_short` true, and `text` is then only its start from its last
/// leading space or tab, or from its first character when it has none: enough to tell what the line
/// is and whether its first column is blank, never held whole. `text`
/// points into the reader's buffer, valid until the next call. The byte after a whole line is a
/// carriage return or a line feed, its own or one that stands after the input's last line: a
/// scan of the line may stop at either rather than at its end.
///
/// Fails with "Error reading input: it is in UTF-16; save it as UTF-8 or ASCII." for an input
/// that begins with a UTF-16 byte-order mark, and with "Error reading input after line N." when
/// the input's stream buffer throws on a read.
inline bool next_line(line_reader& reader, std::string_view& text);

/// Why `start`, the first bytes of an input, is no text to read restraints from, as a message says
/// it: "it is no plain text file (...); save it as text" for a zip archive (as a .docx file is),
/// an RTF document, or bytes that no text holds (a NUL); "it is a GSAS experiment file; name the
/// Crystals file first" for one that begins as GSAS writes one; "it is in UTF-16; save it as
/// UTF-8 or ASCII" for UTF-16 with a byte-order mark or without one. Empty for any other.
std::string_view why_no_restraints_file(std::string_view start);

/// `text`, a line that `next_line` handed back, as bytes that the caller may change in place
/// until the next call.
inline char* writable(line_reader& reader, std::string_view text) {
    return reader.buffer.get() + (text.data() - reader.buffer.get());
}

/// The number of the line that `next_line` last handed back; 0 before the first.
inline std::int64_t current_line(const line_reader& reader) {
    return reader.line_number;
}

/// True when the line that `next_line` last handed back was longer than max_line_length, and
/// only its start was handed back.
inline bool is_cut_short(const line_reader& reader) {
    return reader.long_line;
}

/// `next_line` for every line but the usual one, which next_line hands back itself.
bool read_next_line(line_reader& reader, std::string_view& text);

/// Where the line that starts at `from` in the buffer ends, searching from `from + searched` up
/// to `limit` bytes of it: the offset of its line end, the first line feed or carriage return,
/// or `limit` when none lies within reach.
inline std::size_t find_line_end(const line_reader& reader, std::size_t from, std::size_t searched,
                                 std::size_t limit) {
    const char* start = reader.buffer.get() + from;
    std::size_t end = limit;
    // next_cr is the first carriage return at or after `next`, which is where lines start: a
    // line feed is looked for only before it, so that a file of CR line ends costs what one of
    // LF line ends does.
    if (reader.next_cr < from + end) end = reader.next_cr - from;
    if (end > searched)
        if (const void* lf = std::memchr(start + searched, '\n', end - searched))
            end = static_cast<std::size_t>(static_cast<const char*>(lf) - start);
    return end;
}

inline bool next_line(line_reader& reader, std::string_view& text) {
    // performance-critical (bench/README.md): the usual line, whole in the buffer and ended by a
    // line feed with no carriage return before it, is handed back here, with no call but memchr.
    if (reader.started && !reader.long_line) {
        const char* start = reader.buffer.get() + reader.next;
        const std::size_t reach = std::min(reader.filled - reader.next, max_line_length + 1);
        const std::size_t end = find_line_end(reader, reader.next, 0, reach);
        if (end < reach && start[end] == '\n') {
            text = {start, end};
            reader.next += end + 1;
            ++reader.line_number;
            return true;
        }
    }
    return read_next_line(reader, text);
}

} // namespace fenu
