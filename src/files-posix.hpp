// SPDX-License-Identifier: MIT
// The system calls by which files-posix.cpp learns what a file is and holds it: through
// pointers, so that a test can make each fail as a failing disk or file system would.
#pragma once

#include <sys/stat.h> // struct stat

namespace fenu {

struct posix_file_calls {
    int (*stat)(const char* path, struct stat* status);
    int (*lstat)(const char* path, struct stat* status);
    int (*fstat)(int descriptor, struct stat* status);
    /// fcntl with F_SETLK, and a lock of the kind `type` (F_RDLCK or F_WRLCK) on the whole file.
    int (*lock)(int descriptor, short type);
    int (*flock)(int descriptor, int operation);
};

/// The calls that files-posix.cpp makes: the system's own, unless a test has changed them.
extern posix_file_calls posix_calls;

} // namespace fenu
