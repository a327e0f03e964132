// SPDX-License-Identifier: MIT
// The output buffer of every form, and the pieces of output lines they share: numbers as printf
// writes them.
#pragma once

#include "restraint_input.hpp"  // restraint_reader, report_faults
#include "restraint_number.hpp" // restraint_number

#include <cstddef>     // std::size_t
#include <cstdint>     // std::int64_t
#include <cstring>     // std::memcpy
#include <memory>      // std::unique_ptr
#include <ostream>     // std::ostream
#include <string_view> // std::string_view

namespace fenu {

/// The size of the blocks that an output buffer hands its stream, and so the most that one line
/// may take. Each write to a file costs the system about as much as copying a few pages: blocks
/// of a MiB took 7 % off TOPAS's time on a large file and 3 % off GSAS's, against blocks of 64 KiB
/// (bench/README.md).
constexpr std::size_t output_block_size = std::size_t{1024} * 1024;

/// The size of an output buffer's first block, which doubles at each flush up to
/// output_block_size: a small output takes a small buffer.
constexpr std::size_t first_block_size = std::size_t{64} * 1024;

/// The output stream of one conversion behind a buffer of its own, so that a line costs a few
/// copies into memory and the stream is handed large blocks. A converter flushes it at its end;
/// when a failure ends the conversion sooner, the destructor hands on what is buffered, so that
/// the lines written before the failure are kept. A write that fails empties the buffer and
/// ends the conversion: what the stream holds is always a beginning of the whole output.
struct output_buffer {
    explicit output_buffer(std::ostream& out);
    ~output_buffer();
    output_buffer(const output_buffer&) = delete;
    output_buffer& operator=(const output_buffer&) = delete;

    std::ostream& out;
    /// `capacity` bytes, left uninitialised: a conversion touches only the pages it writes.
    std::unique_ptr<char[]> data;
    std::size_t capacity = first_block_size;
    std::size_t used = 0;     ///< bytes at `data` written and not yet flushed
    std::size_t reserved = 0; ///< the end of the room that the last `start_line` made
};

/// Hands the buffered text to the stream and empties the buffer, also when the write fails.
/// Throws `write_error` when the stream takes less than all of it (a full disk, a file-size
/// limit), and lets through what the stream buffer throws.
void flush(output_buffer& buffer);

/// Ends a conversion of `reader`'s input into the form named `form`: flushes `buffer`, then fails
/// as `report_faults` does when the input had faults, and otherwise returns `summary_of` the
/// reading. A write that fails then is left for the owner of the stream to find, so that the
/// faults are reported all the same.
conversion_summary finish(output_buffer& buffer, const restraint_reader& reader,
                          std::string_view form);

/// Makes room for a line of at most `size` bytes, no more than output_block_size, flushing the
/// buffer if need be, and returns where the line goes. `end_line` then takes the end of what
/// was written there.
char* start_line(output_buffer& buffer, std::size_t size);

/// Ends the program, telling why: a line was written past the room made for it.
[[noreturn]] void overran_line();

/// Takes `end`, the end of the line written where `start_line` made room. A line longer than
/// that room is a fault of the writer, which ends the program rather than write on from memory
/// that it does not own: the tests of every form meet this check.
inline void end_line(output_buffer& buffer, const char* end) {
    const auto used = static_cast<std::size_t>(end - buffer.data.get());
    if (used > buffer.reserved) overran_line();
    buffer.used = used;
}

/// Writes `text` at `p` and returns its end.
inline char* write_text(char* p, std::string_view text) {
    std::memcpy(p, text.data(), text.size());
    return p + text.size();
}

/// Writes `value` at `p` in decimal, as printf's "%d" writes it, and returns the end: at most
/// max_integer_size characters.
char* write_integer(char* p, std::int64_t value);

/// Writes a line (or several) made of `text` alone.
inline void put_text(output_buffer& buffer, std::string_view text) {
    end_line(buffer, write_text(start_line(buffer, text.size()), text));
}

} // namespace fenu
