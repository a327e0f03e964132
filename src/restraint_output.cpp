#include "restraint_output.hpp"

#include <charconv> // std::to_chars
#include <cstring>  // std::memcpy

namespace fenu {

namespace {

// Large blocks for the stream; a line is far smaller.
constexpr std::size_t buffer_size = std::size_t{64} * 1024;

} // namespace

output_buffer::output_buffer(std::ostream& stream)
    : out(stream), data(new char[buffer_size]), capacity(buffer_size) {}

output_buffer::~output_buffer() {
    try {
        flush(*this);
    } catch (...) {
        // A stream buffer that throws on a write: the lines are lost, and the stream says so.
        out.setstate(std::ios::badbit);
    }
}

void flush(output_buffer& buffer) {
    auto n = static_cast<std::streamsize>(buffer.used);
    if (buffer.out.rdbuf()->sputn(buffer.data.get(), n) != n) buffer.out.setstate(std::ios::badbit);
    buffer.used = 0;
}

char* start_line(output_buffer& buffer, std::size_t size) {
    if (buffer.capacity - buffer.used < size) {
        flush(buffer);
        if (size > buffer.capacity) {
            buffer.data.reset(new char[size]);
            buffer.capacity = size;
        }
    }
    return buffer.data.get() + buffer.used;
}

char* write_fixed(char* p, double value) {
    return std::to_chars(p, p + max_fixed_size, value, std::chars_format::fixed, 6).ptr;
}

char* write_integer(char* p, std::int64_t value, int min_digits) {
    char digits[max_integer_size];
    char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    const char* first = digits;
    if (value < 0) *p++ = *first++;
    for (auto count = end - first; count < min_digits; ++count) *p++ = '0';
    std::memcpy(p, first, static_cast<std::size_t>(end - first));
    return p + (end - first);
}

} // namespace fenu
