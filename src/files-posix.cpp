// The files of the front end on POSIX systems.
#include "files.hpp"

#include <sys/stat.h> // fstat, stat
#include <unistd.h>   // ftruncate

namespace fenu {

std::FILE* open_input_file(const std::string& name) {
    std::FILE* file = std::fopen(name.c_str(), "rb");
    struct stat status {};
    // A folder opens for reading here, but holds no text to convert.
    if (file != nullptr && (fstat(fileno(file), &status) != 0 || S_ISDIR(status.st_mode))) {
        (void)std::fclose(file); // opened for reading only: nothing to lose
        return nullptr;
    }
    return file;
}

std::FILE* open_output_file(const std::string& name) {
    // Appending creates a missing file and leaves an existing one as it is, until emptied.
    return std::fopen(name.c_str(), "a");
}

bool empty_file(std::FILE* file) {
    struct stat status {};
    if (fstat(fileno(file), &status) != 0) return false;
    // A pipe or a device has nothing to empty, nor has an empty file, which emptying anyway
    // would cost a flush of all that is written when it closes: ext4 takes a file cut to
    // nothing for one being replaced, and writes it out at once.
    return !S_ISREG(status.st_mode) || status.st_size == 0 || ftruncate(fileno(file), 0) == 0;
}

bool is_same_file(std::FILE* input, const std::string& name) {
    struct stat a {
    }, b{};
    return fstat(fileno(input), &a) == 0 && stat(name.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

std::string_view standard_stream_of(const std::string& name) {
    struct stat file {};
    if (stat(name.c_str(), &file) != 0) return {};
    if (!S_ISREG(file.st_mode) && !S_ISFIFO(file.st_mode) && !S_ISSOCK(file.st_mode)) return {};
    constexpr std::string_view names[] = {"standard input", "standard output", "standard error"};
    for (int descriptor = 0; descriptor < 3; ++descriptor) {
        struct stat stream {};
        if (fstat(descriptor, &stream) == 0 && stream.st_dev == file.st_dev &&
            stream.st_ino == file.st_ino)
            return names[descriptor];
    }
    return {};
}

} // namespace fenu
