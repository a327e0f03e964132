// SPDX-License-Identifier: MIT
// The files of a conversion behind stream buffers: reads that fail as errors, and CR LF.
#include "files.hpp"

#include "error.hpp" // read_error

#include <algorithm> // std::min
#include <cstring>   // std::memchr
#include <string>    // std::string

namespace fenu {

file_buffer::file_buffer(std::FILE* file, bool crlf) : file(file), crlf(crlf) {
    // The converters read and write blocks of their own: the C library's own buffer would only
    // cut them into more system calls.
    if (file != nullptr) (void)std::setvbuf(file, nullptr, _IONBF, 0);
}

file_buffer::~file_buffer() {
    close();
}

bool file_buffer::close() {
    if (file == nullptr) return true;
    bool written = std::ferror(file) == 0;
    if (wrote) written &= commit_writes(file);
    written &= std::fclose(file) == 0; // where the system reports a write it had deferred
    file = nullptr;
    return written;
}

std::streamsize file_buffer::xsgetn(char* s, std::streamsize n) {
    auto given = static_cast<std::streamsize>(std::fread(s, 1, static_cast<std::size_t>(n), file));
    if (given < n && std::ferror(file)) throw read_error();
    return given;
}

std::streamsize file_buffer::xsputn(const char* s, std::streamsize n) {
    wrote = true;
    const auto size = static_cast<std::size_t>(n);
    if (!crlf) return static_cast<std::streamsize>(std::fwrite(s, 1, size, file));
    // The text between line feeds copied whole, each line feed after a carriage return, into a
    // buffer kept from one write to the next, with room for a carriage return at every byte.
    if (with_crlf.size() < 2 * size) with_crlf.resize(2 * size);
    char* to = with_crlf.data();
    const char* p = s;
    const char* const end = s + size;
    while (const void* found = std::memchr(p, '\n', static_cast<std::size_t>(end - p))) {
        const char* feed = static_cast<const char*>(found);
        std::memcpy(to, p, static_cast<std::size_t>(feed - p));
        to += feed - p;
        *to++ = '\r';
        *to++ = '\n';
        p = feed + 1;
    }
    std::memcpy(to, p, static_cast<std::size_t>(end - p));
    to += end - p;
    const auto written = static_cast<std::size_t>(to - with_crlf.data());
    // A short write of the longer text is reported short, of all that was handed over.
    return std::fwrite(with_crlf.data(), 1, written, file) == written ? n : 0;
}

std::streamsize replayed_buffer::xsgetn(char* s, std::streamsize n) {
    const std::size_t wanted = static_cast<std::size_t>(n);
    const std::size_t from_start = std::min(wanted, start.size() - given);
    start.copy(s, from_start, given);
    given += from_start;
    if (from_start == wanted) return n;
    return static_cast<std::streamsize>(from_start) +
           rest.sgetn(s + from_start, static_cast<std::streamsize>(wanted - from_start));
}

std::string read_start(std::streambuf& in, std::size_t size) {
    // Grown a block at a time, so that a small file takes little memory however large `size`.
    constexpr std::size_t block = std::size_t{64} * 1024;
    std::string start;
    while (start.size() < size) {
        const std::size_t got = start.size();
        start.resize(got + std::min(block, size - got));
        const std::streamsize n =
            in.sgetn(start.data() + got, static_cast<std::streamsize>(start.size() - got));
        start.resize(got + static_cast<std::size_t>(n > 0 ? n : 0));
        if (n <= 0) break;
    }
    return start;
}

} // namespace fenu
