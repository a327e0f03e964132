// SPDX-License-Identifier: MIT
// Tests of the files' stream buffers.
#include "files.hpp"

#include <gtest/gtest.h>

#include <cstdio> // std::tmpfile, std::fread, std::rewind
#include <string> // std::string

namespace fenu {
namespace {

std::string contents(std::FILE* file) {
    std::rewind(file);
    std::string text(1 << 16, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), file));
    return text;
}

// Each line end of a block goes to the file as CR LF, in that block's one write, and the count
// is of what was handed over; without crlf the bytes go as they are.
TEST(FileBuffer, WritesLineEndsAsTheSystemWantsThem) {
    const std::string block = "I 1.540000 0.010000 1 2\nY\n\nno line end";
    for (bool crlf : {false, true}) {
        std::FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        file_buffer buffer(file, crlf);
        EXPECT_EQ(buffer.sputn(block.data(), static_cast<std::streamsize>(block.size())),
                  static_cast<std::streamsize>(block.size()));
        EXPECT_EQ(contents(file), crlf ? "I 1.540000 0.010000 1 2\r\nY\r\n\r\nno line end" : block);
        EXPECT_TRUE(buffer.close());
    }
}

#ifdef __GLIBC__
// A file whose writes succeed and whose close reports a write that the system deferred, as a
// network file system may: glibc's custom streams stand in for one.
std::FILE* deferring_file(bool fail_at_close) {
    cookie_io_functions_t functions = {};
    functions.write = [](void*, const char*, size_t size) -> ssize_t {
        return static_cast<ssize_t>(size);
    };
    functions.close = fail_at_close ? [](void*) { return -1; } : [](void*) { return 0; };
    return fopencookie(nullptr, "w", functions);
}

// A write that the system reports only at the close is a failed write, whatever came before.
TEST(FileBuffer, ReportsAWriteFailedAtTheClose) {
    for (bool fail_at_close : {false, true}) {
        file_buffer buffer(deferring_file(fail_at_close));
        EXPECT_EQ(buffer.sputn("I 1.540000 0.010000 1 2\n", 24), 24);
        EXPECT_EQ(buffer.close(), !fail_at_close);
        EXPECT_TRUE(buffer.close()); // closed once
    }
}
#endif

} // namespace
} // namespace fenu
