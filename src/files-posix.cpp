// The files of the front end on POSIX systems.
#include "files.hpp"

#include <cerrno>     // errno, EACCES, EAGAIN, EEXIST, ENOENT, ENOTDIR, EWOULDBLOCK
#include <csignal>    // std::signal, std::raise, std::sig_atomic_t, SIGINT, SIGTERM, SIGHUP
#include <cstring>    // std::memcpy
#include <fcntl.h>    // open, fcntl, F_SETLK
#include <sys/file.h> // flock
#include <sys/stat.h> // fstat, stat
#include <unistd.h>   // ftruncate, close, access, unlink, STDIN_FILENO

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

std::string why_not_readable(const std::string& name) {
    struct stat status {};
    if (stat(name.c_str(), &status) != 0)
        return errno == ENOENT || errno == ENOTDIR ? "there is no such file" : "";
    if (S_ISDIR(status.st_mode)) return "it is a folder";
    if (access(name.c_str(), R_OK) != 0 && errno == EACCES)
        return "there is no permission to read it";
    return "";
}

output_file open_output_file(const std::string& name) {
    // Created when missing, and otherwise left as it is, until emptied.
    bool created = true;
    int descriptor = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0 && errno == EEXIST) {
        created = false;
        descriptor = open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    }
    if (descriptor < 0) return {};
    struct stat status {};
    if (fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) {
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET; // and a length of 0: the whole file, however long
        // Where the file system keeps no locks, the file is written all the same. A program
        // that locks with flock rather than fcntl is met by a flock lock of fenu's own.
        const bool held =
            (fcntl(descriptor, F_SETLK, &lock) != 0 && (errno == EACCES || errno == EAGAIN)) ||
            (flock(descriptor, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK);
        if (held) {
            (void)close(descriptor);
            return {nullptr, true};
        }
    }
    output_file output;
    output.created = created;
    output.file = fdopen(descriptor, "w"); // "w" on a descriptor empties nothing
    if (output.file == nullptr) (void)close(descriptor);
    return output;
}

namespace {

// The output's name while an interrupt removes it, copied where a signal handler may read it.
char pending_output[4096 + 1];
volatile std::sig_atomic_t output_pending = 0;
constexpr int removing_signals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void remove_output_and_end(int signal) {
    if (output_pending != 0) (void)unlink(pending_output); // async-signal-safe, as is raise
    (void)std::signal(signal, SIG_DFL);
    (void)std::raise(signal);
}

} // namespace

void remove_output_at_interrupt(const std::string& name, const output_file&) {
    if (name.size() >= sizeof pending_output) return; // longer than any answer
    std::memcpy(pending_output, name.c_str(), name.size() + 1);
    output_pending = 1;
    for (int signal : removing_signals)
        // A signal ignored, as nohup ignores SIGHUP, stays ignored.
        if (std::signal(signal, remove_output_and_end) == SIG_IGN)
            (void)std::signal(signal, SIG_IGN);
}

void keep_output_at_interrupt() {
    if (output_pending == 0) return;
    output_pending = 0;
    for (int signal : removing_signals)
        if (std::signal(signal, SIG_DFL) == SIG_IGN) (void)std::signal(signal, SIG_IGN);
}

bool remove_file(const std::string& name) {
    return unlink(name.c_str()) == 0;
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

bool commit_writes(std::FILE*) {
    return true; // close reports a write that the system deferred
}

bool is_standard_input(std::FILE* input) {
    struct stat a {
    }, b{};
    return fstat(fileno(input), &a) == 0 && fstat(STDIN_FILENO, &b) == 0 && a.st_dev == b.st_dev &&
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
