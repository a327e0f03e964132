// SPDX-License-Identifier: MIT
// Cuts the input into lines (LF, CR LF or CR) from a buffer that grows as a line needs.
#include "line_input.hpp"

#include "error.hpp"
#include "scan_rules.hpp"

#include <algorithm> // std::copy, std::min
#include <cstring>   // std::memchr, std::memmove
#include <memory>    // std::unique_ptr
#include <string>    // std::to_string
#include <utility>   // std::move

namespace fenu {

namespace {

// The room that the buffer grows to: the longest whole line and its line end, and 64 KiB more,
// so that each read then takes at least 64 KiB, about 128 KiB through the usual short lines.
constexpr std::size_t buffer_size = max_line_length + 2 + std::size_t{64} * 1024;

// The room of the first read, which doubles at each read up to buffer_size: a small input takes
// a small buffer.
constexpr std::size_t first_buffer_size = std::size_t{16} * 1024;

// Bytes of a long line kept after its first character that is no space or tab: enough to see
// the keyword that begins it.
constexpr std::size_t keyword_room = 16;

// Sets `next_cr` to the first carriage return at or after `from`, which is at or after `next`,
// where the bytes from `next` to `from` hold none.
void find_next_cr(line_reader& reader, std::size_t from) {
    const char* buf = reader.buffer.get();
    const void* cr = std::memchr(buf + from, '\r', reader.filled - from);
    reader.next_cr = cr != nullptr ? static_cast<std::size_t>(static_cast<const char*>(cr) - buf)
                                   : reader.filled;
}

// Moves the bytes not yet handed out to the front of the buffer and reads more after them, or
// learns that the input has ended. Only the bytes just read are searched: however few each read
// gives, a line is moved and searched about once, not once a read.
void refill(line_reader& reader) {
    if (reader.capacity < buffer_size) {
        const std::size_t capacity =
            reader.capacity == 0 ? first_buffer_size : std::min(2 * reader.capacity, buffer_size);
        // One byte more, for the line feed after a last line with none.
        std::unique_ptr<char[]> larger(new char[capacity + 1]);
        std::copy(reader.buffer.get() + reader.next, reader.buffer.get() + reader.filled,
                  larger.get());
        reader.buffer = std::move(larger);
        reader.capacity = capacity;
        reader.filled -= reader.next;
        reader.next_cr -= reader.next;
        reader.next = 0;
    }
    char* buf = reader.buffer.get();
    if (reader.next != 0) {
        std::memmove(buf, buf + reader.next, reader.filled - reader.next);
        reader.filled -= reader.next;
        reader.next_cr -= reader.next;
        reader.next = 0;
    }
    const std::size_t searched = reader.filled;
    std::streamsize got = 0;
    try {
        got = reader.input->sgetn(buf + reader.filled,
                                  static_cast<std::streamsize>(reader.capacity - reader.filled));
    } catch (const read_error&) {
        // The file's stream buffer throws on a failed read; stopping here would pass a
        // truncated conversion off as complete.
        fail("Error reading input after line ", reader.line_number, ".");
    }
    if (got <= 0)
        reader.at_end = true;
    else
        reader.filled += static_cast<std::size_t>(got);
    buf[reader.filled] = '\n'; // after a last line with no line end
    // A carriage return already found is still the first.
    if (reader.next_cr >= searched) find_next_cr(reader, searched);
}

} // namespace

std::string_view why_no_restraints_file(std::string_view start) {
    if (start.substr(0, 4) == std::string_view("PK\3\4", 4))
        return "it is no plain text file (it is a zip archive, as a .docx file is); save it as "
               "text";
    if (start.substr(0, 5) == "{\\rtf")
        return "it is no plain text file (it is an RTF document); save it as text";
    if (start.substr(0, 12) == "     VERSION")
        return "it is a GSAS experiment file; name the Crystals file first";
    constexpr std::string_view utf_16 = "it is in UTF-16; save it as UTF-8 or ASCII";
    if (start.substr(0, 2) == "\xFF\xFE" || start.substr(0, 2) == "\xFE\xFF") return utf_16;
    // Without a byte-order mark, UTF-16 text is one NUL to each character: at every odd place,
    // or every even one, and nowhere else.
    std::size_t nuls[2] = {};
    const std::size_t looked_at = std::min(start.size(), std::size_t{512}) & ~std::size_t{1};
    for (std::size_t i = 0; i < looked_at; ++i) nuls[i % 2] += start[i] == '\0';
    if (looked_at >= 2 && (nuls[0] == 0) != (nuls[1] == 0) && nuls[0] + nuls[1] >= looked_at / 4)
        return utf_16;
    if (start.find('\0') != std::string_view::npos)
        return "it is no plain text file (it holds NUL bytes); save it as text";
    return {};
}

namespace {

// Reads the first bytes, skips a UTF-8 byte-order mark and refuses UTF-16, whose every other
// byte is a NUL: read as bytes, it would convert to nothing.
void read_start(line_reader& reader) {
    reader.started = true;
    while (!reader.at_end && reader.filled < 3) refill(reader);
    const auto* bytes = reinterpret_cast<const unsigned char*>(reader.buffer.get());
    if (reader.filled >= 2 &&
        ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF)))
        fail("Error reading input: it is in UTF-16; save it as UTF-8 or ASCII.");
    if (reader.filled >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        reader.next = 3;
        find_next_cr(reader, reader.next);
    }
}

// True when the line end at `at`, which find_line_end found, is whole in the buffer: a line feed,
// or a carriage return whose line feed, if one follows, is in the buffer too.
bool is_whole_line_end(const line_reader& reader, std::size_t at) {
    return reader.buffer[at] == '\n' || at + 1 < reader.filled || reader.at_end;
}

// Takes the line end at `at`, a carriage return, a line feed or both, from the buffer.
void take_line_end(line_reader& reader, std::size_t at) {
    const char* buf = reader.buffer.get();
    reader.next = at + (buf[at] == '\r' && at + 1 < reader.filled && buf[at + 1] == '\n' ? 2 : 1);
    // performance-critical: a file with LF line ends is searched for a carriage return once a
    // buffer, not once a line.
    if (reader.next_cr < reader.next) find_next_cr(reader, reader.next);
}

// Passes over the rest of a long line and its line end, a buffer at a time.
void skip_rest_of_line(line_reader& reader) {
    reader.long_line = false;
    for (;;) {
        std::size_t available = reader.filled - reader.next;
        std::size_t end = find_line_end(reader, reader.next, 0, available);
        if (end < available && is_whole_line_end(reader, reader.next + end))
            return take_line_end(reader, reader.next + end);
        if (reader.at_end) {
            reader.next = reader.filled;
            return;
        }
        reader.next += end; // none of it is kept
        refill(reader);
    }
}

// The start of a line longer than max_line_length, from `next`: its leading spaces and tabs are
// passed over, however many, but the last of them, which tells that the line's first column is
// blank, and enough is kept after them to tell what the line is.
void start_long_line(line_reader& reader, std::string_view& text) {
    reader.long_line = true;
    for (;;) {
        const char* buf = reader.buffer.get();
        while (reader.next + 1 < reader.filled && is_c_blank(buf[reader.next]) &&
               is_c_blank(buf[reader.next + 1]))
            ++reader.next;
        // At a blank before the line's first word, at the word, or at a blank that the buffer
        // ends with, which a refill keeps.
        if (reader.next + 1 < reader.filled || !is_c_blank(buf[reader.next]) || reader.at_end)
            break;
        refill(reader);
    }
    // Enough to tell the keyword, however few bytes each read gives.
    while (!reader.at_end && reader.filled - reader.next < keyword_room + 1) refill(reader);
    const std::size_t available = reader.filled - reader.next;
    text = {reader.buffer.get() + reader.next, find_line_end(reader, reader.next, 0, available)};
}

} // namespace

line_reader::line_reader(std::istream& in) : input(in.rdbuf()) {}

bool read_next_line(line_reader& reader, std::string_view& text) {
    if (!reader.started) read_start(reader);
    if (reader.long_line) skip_rest_of_line(reader);
    std::size_t searched = 0; // bytes of the line known to hold no line end
    for (;;) {
        const std::size_t available = reader.filled - reader.next;
        const std::size_t limit = std::min(available, max_line_length + 1);
        const std::size_t end = find_line_end(reader, reader.next, searched, limit);
        const char* start = reader.buffer.get() + reader.next;
        if (end < limit && is_whole_line_end(reader, reader.next + end)) {
            text = {start, end};
            take_line_end(reader, reader.next + end);
            ++reader.line_number;
            return true;
        }
        if (end == max_line_length + 1) {
            ++reader.line_number;
            start_long_line(reader, text);
            return true;
        }
        if (reader.at_end) { // a last line without a line end, or nothing at all
            if (available == 0) {
                text = {};
                return false;
            }
            text = {start, available};
            reader.next = reader.filled;
            ++reader.line_number;
            return true;
        }
        // The line, or the line feed after its carriage return, lies past what was read.
        searched = end < limit ? end : limit;
        refill(reader);
    }
}

} // namespace fenu
