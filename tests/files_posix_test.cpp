// SPDX-License-Identifier: MIT
// The files of the front end on POSIX systems when the system's calls fail, as on a failing disk
// or a file system that keeps no locks: fenu then refuses, or holds nothing, but never takes a
// file it could not tell for another.
#include "files-posix.hpp"
#include "files.hpp"

#include <gtest/gtest.h>

#include <cerrno>     // errno, EIO, EAGAIN, ENOLCK
#include <cstdio>     // std::fclose
#include <cstdlib>    // mkdtemp
#include <fcntl.h>    // F_RDLCK, F_WRLCK
#include <filesystem> // std::filesystem
#include <fstream>    // std::ofstream
#include <string>
#include <sys/stat.h> // struct stat

namespace fenu {
namespace {

namespace fs = std::filesystem;

// The call that fails, with the error it sets; the others are the system's.
enum class failing { none, stat, fstat };
failing failing_call = failing::none;
int failing_error = EIO;

int failing_stat(const char* path, struct stat* status) {
    if (failing_call == failing::stat) return errno = failing_error, -1;
    return ::stat(path, status);
}
int failing_lstat(const char* path, struct stat* status) {
    if (failing_call == failing::stat) return errno = failing_error, -1;
    return ::lstat(path, status);
}
int failing_fstat(int descriptor, struct stat* status) {
    if (failing_call == failing::fstat) return errno = failing_error, -1;
    return ::fstat(descriptor, status);
}

class FilesPosix : public ::testing::Test {
  protected:
    void SetUp() override {
        saved = posix_calls;
        posix_calls.stat = failing_stat;
        posix_calls.lstat = failing_lstat;
        posix_calls.fstat = failing_fstat;
        std::string pattern = (fs::temp_directory_path() / "fenu-files-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        std::ofstream(folder / "in.dat") << "DIST 1.54,0.01 = C(1) TO C(2)\n";
    }
    void TearDown() override {
        posix_calls = saved;
        failing_call = failing::none;
        fs::remove_all(folder);
    }
    posix_file_calls saved{};
    fs::path folder;
};

TEST_F(FilesPosix, RefusesWhatItCannotTellApart) {
    const std::string in = (folder / "in.dat").string();
    std::FILE* input = open_input_file(in);
    ASSERT_NE(input, nullptr);
    std::string why;
    EXPECT_EQ(same_file(input, in, why), sameness::same);
    EXPECT_EQ(same_file(input, (folder / "none").string(), why), sameness::different);
    for (failing call : {failing::stat, failing::fstat}) {
        failing_call = call;
        why.clear();
        EXPECT_EQ(same_file(input, in, why), sameness::unknown);
        EXPECT_EQ(why, "input/output error");
    }
    failing_call = failing::stat;
    EXPECT_EQ(standard_stream_of(in), "unknown");
    EXPECT_TRUE(name_is_taken((folder / "none").string())); // it may exist
    failing_call = failing::none;
    EXPECT_FALSE(name_is_taken((folder / "none").string()));
    (void)std::fclose(input);
}

// Without its kind, an output can be neither held nor told from a pipe: it is not opened, and a
// file made for it is removed again.
TEST_F(FilesPosix, OpensNoOutputWhoseKindItCannotRead) {
    failing_call = failing::fstat;
    for (const char* name : {"new.txt", "in.dat"}) {
        const output_file output = open_output_file((folder / name).string());
        EXPECT_EQ(output.file, nullptr) << name;
        EXPECT_FALSE(output.in_use) << name;
        EXPECT_EQ(output.why, "its status cannot be read (input/output error)") << name;
    }
    EXPECT_FALSE(fs::exists(folder / "new.txt"));
    EXPECT_TRUE(fs::exists(folder / "in.dat"));
}

int lock_result = 0;
int lock_errno = 0;
int scripted_lock(int, short) {
    if (lock_result != 0) errno = lock_errno;
    return lock_result;
}
int free_flock(int, int) {
    return 0;
}

// A lock that another program holds makes the file in use; a file system that keeps no locks
// holds nothing, and the file is used all the same.
TEST_F(FilesPosix, TakesAFileAsInUseOnlyWhenAnotherHoldsIt) {
    posix_calls.lock = scripted_lock;
    posix_calls.flock = free_flock;
    struct {
        int result, error;
        bool in_use;
    } cases[] = {{0, 0, false}, {-1, EAGAIN, true}, {-1, EACCES, true}, {-1, ENOLCK, false}};
    for (const auto& c : cases) {
        lock_result = c.result;
        lock_errno = c.error;
        const output_file output = open_output_file((folder / "in.dat").string());
        EXPECT_EQ(output.in_use, c.in_use) << c.error;
        EXPECT_EQ(output.file != nullptr, !c.in_use) << c.error;
        if (output.file != nullptr) (void)std::fclose(output.file);
        std::FILE* input = open_input_file((folder / "in.dat").string());
        ASSERT_NE(input, nullptr);
        EXPECT_EQ(hold_shared(input, (folder / "in.dat").string()), !c.in_use) << c.error;
        (void)std::fclose(input);
    }
}

} // namespace
} // namespace fenu
