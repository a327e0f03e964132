// Writes the pieces of output lines shared by both converters: numbers as printf writes them.
#pragma once

#include <cstddef>     // std::size_t
#include <cstdint>     // std::int64_t
#include <cstring>     // std::memcpy
#include <ostream>     // std::ostream
#include <string_view> // std::string_view
#include <vector>      // std::vector

namespace fenu {

/// The output stream of one conversion behind a buffer of its own, so that a line costs a few
/// copies into memory and the stream is handed large blocks. What is buffered reaches the stream
/// when the buffer is flushed or destroyed, so the lines written before a failure are kept.
struct output_buffer {
    explicit output_buffer(std::ostream& out);
    ~output_buffer();
    output_buffer(const output_buffer&) = delete;
    output_buffer& operator=(const output_buffer&) = delete;

    std::ostream& out;
    std::vector<char> data;
    std::size_t size = 0; ///< bytes of `data` in use
};

/// Hands the buffered text to the stream and empties the buffer. A short write (a full disk)
/// sets the stream's badbit, so that the check made when the output is closed cannot miss it.
void flush(output_buffer& buffer);

/// Writes `text` when the buffer lacks room for it: flushes first, and hands text larger than the
/// buffer straight to the stream.
void put_text_flushing(output_buffer& buffer, std::string_view text);

/// Writes `text`. Inline, since it is called for every piece of every line.
inline void put_text(output_buffer& buffer, std::string_view text) {
    if (buffer.data.size() - buffer.size < text.size()) return put_text_flushing(buffer, text);
    std::memcpy(buffer.data.data() + buffer.size, text.data(), text.size());
    buffer.size += text.size();
}

/// Writes `value` as printf's "%f" writes it: fixed notation, six digits after the point,
/// correctly rounded from the exact binary value, ties to even (so -0.0 gives "-0.000000").
void put_fixed(output_buffer& buffer, double value);

/// Writes `value` in decimal, padded with leading zeros to at least `min_digits` digits, as
/// printf's "%0*d" writes it.
void put_integer(output_buffer& buffer, std::int64_t value, int min_digits = 1);

} // namespace fenu
