// SPDX-License-Identifier: MIT
// The output buffer of every form, and the numbers it writes.
#include "restraint_output.hpp"

#include "error.hpp"

#include <algorithm> // std::min
#include <charconv>  // std::to_chars
#include <cstdio>    // std::fputs
#include <cstdlib>   // std::abort

namespace fenu {

output_buffer::output_buffer(std::ostream& stream)
    : out(stream), data(new char[first_block_size]) {}

output_buffer::~output_buffer() {
    // Only on a failure before the converter's own flush: the error that ended the conversion is
    // on its way, and a write that fails here is for the owner of the stream to find (the front
    // end finds it when it closes the file). Never a throw, and never the stream's state, whose
    // exceptions a caller may have turned on.
    if (used == 0) return;
    try {
        (void)out.rdbuf()->sputn(data.get(), static_cast<std::streamsize>(used));
    } catch (...) { // NOLINT(bugprone-empty-catch): see above
    }
}

void flush(output_buffer& buffer) {
    auto n = static_cast<std::streamsize>(buffer.used);
    buffer.used = 0; // before the write, which may throw: nothing is written after it
    if (buffer.out.rdbuf()->sputn(buffer.data.get(), n) != n) throw write_error();
}

conversion_summary finish(output_buffer& buffer, const restraint_reader& reader,
                          std::string_view form) {
    if (!has_faults(reader)) {
        flush(buffer);
        return summary_of(reader, form);
    }
    try {
        flush(buffer);
    } catch (const write_error&) { // NOLINT(bugprone-empty-catch): the front end finds it
    }
    report_faults(reader, form);
    return {};
}

namespace {

// Flushes `buffer`, and gives it a block twice as large, up to output_block_size, and at least
// `size` bytes.
void flush_and_grow(output_buffer& buffer, std::size_t size) {
    flush(buffer);
    if (buffer.capacity == output_block_size) return;
    std::size_t capacity = std::min(2 * buffer.capacity, output_block_size);
    while (capacity < size) capacity *= 2;
    buffer.data.reset(new char[capacity]);
    buffer.capacity = capacity;
}

} // namespace

char* start_line(output_buffer& buffer, std::size_t size) {
    if (buffer.capacity - buffer.used < size) flush_and_grow(buffer, size);
    buffer.reserved = buffer.used + size;
    return buffer.data.get() + buffer.used;
}

void overran_line() {
    // A writer that wrote past the room it asked for has written into memory not its own: no
    // output that it goes on to write can be trusted.
    (void)std::fputs("fenu: internal error: a line was written past the room made for it\n",
                     stderr);
    std::abort();
}

char* write_integer(char* p, std::int64_t value) {
    return std::to_chars(p, p + max_integer_size, value).ptr;
}

} // namespace fenu
