// SPDX-License-Identifier: MIT
// The files of the front end on POSIX systems.
#include "files-posix.hpp"
#include "files.hpp"

#include <cerrno>     // errno, EACCES, EAGAIN, EEXIST, ENOENT, ENOTDIR, EWOULDBLOCK
#include <climits>    // PATH_MAX
#include <csignal>    // std::signal, std::raise, std::sig_atomic_t, SIGINT, SIGTERM, SIGHUP
#include <cstdlib>    // realpath, std::free
#include <cstring>    // std::memcpy, std::strerror
#include <fcntl.h>    // open, fcntl, F_SETLK
#include <signal.h>   // sigprocmask, sigset_t
#include <sys/file.h> // flock
#include <sys/stat.h> // fstat, stat, fchmod
#include <unistd.h>   // ftruncate, close, access, unlink, link, fsync, STDIN_FILENO

namespace fenu {

namespace {

int lock_file(int descriptor, short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET; // and a length of 0: the whole file, however long
    return fcntl(descriptor, F_SETLK, &lock);
}

// The system's reason for `error`, as a message says it: "input/output error".
std::string reason(int error) {
    std::string text = std::strerror(error);
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z')
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

// True when `descriptor`, open on a regular file, is held by another program's lock of a kind
// that `type` (F_RDLCK or F_WRLCK) conflicts with: an fcntl lock, or a flock lock for a program
// that locks with flock rather than fcntl. Where the file system keeps no locks, nothing holds
// it.
bool held_by_another(int descriptor, short type) {
    return (posix_calls.lock(descriptor, type) != 0 && (errno == EACCES || errno == EAGAIN)) ||
           (posix_calls.flock(descriptor, (type == F_RDLCK ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0 &&
            errno == EWOULDBLOCK);
}

} // namespace

posix_file_calls posix_calls = {::stat, ::lstat, ::fstat, lock_file, ::flock};

std::FILE* open_input_file(const std::string& name) {
    std::FILE* file = std::fopen(name.c_str(), "rb");
    struct stat status {};
    // A folder opens for reading here, but holds no text to convert.
    if (file != nullptr &&
        (posix_calls.fstat(fileno(file), &status) != 0 || S_ISDIR(status.st_mode))) {
        (void)std::fclose(file); // opened for reading only: nothing to lose
        return nullptr;
    }
    return file;
}

bool hold_shared(std::FILE* file, const std::string&) {
    struct stat status {};
    if (posix_calls.fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode)) return true;
    return !held_by_another(fileno(file), F_RDLCK);
}

std::string why_not_readable(const std::string& name) {
    struct stat status {};
    if (posix_calls.stat(name.c_str(), &status) != 0)
        return errno == ENOENT || errno == ENOTDIR ? "there is no such file" : reason(errno);
    if (S_ISDIR(status.st_mode)) return "it is a folder";
    if (access(name.c_str(), R_OK) != 0 && errno == EACCES)
        return "there is no permission to read it";
    return "";
}

namespace {

// Why an output cannot be opened, by the error of the open that failed.
std::string why_not_writable(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return "there is no such folder";
    case EACCES:
    case EPERM:
        return "there is no permission to write it";
    case EISDIR:
        return "it is a folder";
    case EROFS:
        return "it is on a disk that is read-only";
    default:
        return reason(error);
    }
}

} // namespace

output_file open_output_file(const std::string& name) {
    output_file output;
    // Created when missing, and otherwise left as it is, until emptied.
    bool created = true;
    int descriptor = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0 && errno == EEXIST) {
        created = false;
        descriptor = open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    }
    if (descriptor < 0) {
        output.why = why_not_writable(errno);
        return output;
    }
    auto refuse = [&](std::string why, bool in_use) {
        (void)close(descriptor);
        if (created) (void)unlink(name.c_str());
        output.why = std::move(why);
        output.in_use = in_use;
        return output;
    };
    struct stat status {};
    // Without its kind, the file can be neither held nor told from a pipe: it is left alone.
    if (posix_calls.fstat(descriptor, &status) != 0)
        return refuse("its status cannot be read (" + reason(errno) + ")", false);
    output.regular = S_ISREG(status.st_mode);
    if (output.regular && held_by_another(descriptor, F_WRLCK)) return refuse("", true);
    output.file = fdopen(descriptor, "w"); // "w" on a descriptor empties nothing
    if (output.file == nullptr) return refuse(reason(errno), false);
    output.created = created;
    return output;
}

namespace {

// The files that an interrupt removes, copied where a signal handler may read them: the output
// and a replacement of it, whose names are at most the longest answer and a few characters.
char pending_names[2][4096 + 64];
volatile std::sig_atomic_t pending_count = 0;
constexpr int removing_signals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void remove_files_and_end(int signal) {
    for (std::sig_atomic_t i = 0; i < pending_count; ++i)
        (void)unlink(pending_names[i]); // async-signal-safe, as is raise
    (void)std::signal(signal, SIG_DFL);
    (void)std::raise(signal);
}

// Keeps the signals that remove files from arriving while it lives.
struct interrupts_held {
    sigset_t before{};
    interrupts_held() {
        sigset_t held;
        sigemptyset(&held);
        for (int signal : removing_signals) sigaddset(&held, signal);
        (void)sigprocmask(SIG_BLOCK, &held, &before);
    }
    ~interrupts_held() { (void)sigprocmask(SIG_SETMASK, &before, nullptr); }
    interrupts_held(const interrupts_held&) = delete;
    interrupts_held& operator=(const interrupts_held&) = delete;
};

} // namespace

void remove_at_interrupt(const std::string& name) {
    if (pending_count == 2 || name.size() >= sizeof pending_names[0]) return;
    {
        const interrupts_held held;
        std::memcpy(pending_names[pending_count], name.c_str(), name.size() + 1);
        pending_count = pending_count + 1;
    }
    if (pending_count > 1) return;
    for (int signal : removing_signals)
        // A signal ignored, as nohup ignores SIGHUP, stays ignored.
        if (std::signal(signal, remove_files_and_end) == SIG_IGN)
            (void)std::signal(signal, SIG_IGN);
}

void keep_files_at_interrupt() {
    if (pending_count == 0) return;
    pending_count = 0;
    for (int signal : removing_signals)
        if (std::signal(signal, SIG_DFL) == SIG_IGN) (void)std::signal(signal, SIG_IGN);
}

bool remove_file(const std::string& name) {
    return unlink(name.c_str()) == 0;
}

bool name_is_taken(const std::string& name) {
    struct stat status {};
    return posix_calls.lstat(name.c_str(), &status) == 0 || errno != ENOENT;
}

bool empty_file(std::FILE* file) {
    struct stat status {};
    if (posix_calls.fstat(fileno(file), &status) != 0) return false;
    // A pipe or a device has nothing to empty, nor has an empty file, which emptying anyway
    // would cost a flush of all that is written when it closes: ext4 takes a file cut to
    // nothing for one being replaced, and writes it out at once.
    return !S_ISREG(status.st_mode) || status.st_size == 0 || ftruncate(fileno(file), 0) == 0;
}

sameness same_file(std::FILE* file, const std::string& name, std::string& why) {
    struct stat a {
    }, b{};
    if (posix_calls.fstat(fileno(file), &a) != 0) {
        why = reason(errno);
        return sameness::unknown;
    }
    if (posix_calls.stat(name.c_str(), &b) != 0) {
        // A name that leads nowhere is no file at all.
        if (errno == ENOENT || errno == ENOTDIR) return sameness::different;
        why = reason(errno);
        return sameness::unknown;
    }
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino ? sameness::same : sameness::different;
}

bool commit_writes(std::FILE*) {
    return true; // close reports a write that the system deferred
}

bool is_standard_input(std::FILE* input) {
    struct stat a {
    }, b{};
    return posix_calls.fstat(fileno(input), &a) == 0 && posix_calls.fstat(STDIN_FILENO, &b) == 0 &&
           a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string_view standard_stream_of(const std::string& name) {
    struct stat file {};
    if (posix_calls.stat(name.c_str(), &file) != 0)
        return errno == ENOENT || errno == ENOTDIR ? std::string_view() : "unknown";
    if (!S_ISREG(file.st_mode) && !S_ISFIFO(file.st_mode) && !S_ISSOCK(file.st_mode)) return {};
    constexpr std::string_view names[] = {"standard input", "standard output", "standard error"};
    for (int descriptor = 0; descriptor < 3; ++descriptor) {
        struct stat stream {};
        if (posix_calls.fstat(descriptor, &stream) == 0 && stream.st_dev == file.st_dev &&
            stream.st_ino == file.st_ino)
            return names[descriptor];
    }
    return {};
}

replacement_file make_replacement(const std::string& name, std::FILE* like) {
    replacement_file replacement;
    replacement.target = name;
    // Through a symbolic link, the file it leads to is replaced, and the link stays.
    struct stat status {};
    if (posix_calls.lstat(name.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
        if (char* real = realpath(name.c_str(), nullptr)) {
            replacement.target = real;
            std::free(real); // NOLINT(cppcoreguidelines-no-malloc): realpath's own
        }
    }
    const std::size_t slash = replacement.target.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string(".") : replacement.target.substr(0, slash + 1);
    std::string pattern = folder + (slash == std::string::npos ? "/" : "") + ".fenu-XXXXXX";
    const int descriptor = mkostemp(pattern.data(), O_CLOEXEC);
    if (descriptor < 0) return replacement;
    if (posix_calls.fstat(fileno(like), &status) == 0)
        (void)fchmod(descriptor, status.st_mode & 07777);
    replacement.file = fdopen(descriptor, "w");
    if (replacement.file == nullptr) {
        (void)close(descriptor);
        (void)unlink(pattern.c_str());
        return replacement;
    }
    replacement.name = pattern;
    return replacement;
}

placing put_in_place(const replacement_file& replacement, const std::string& backup, file_buffer&,
                     std::string& why) {
    // Written through to the disk before it takes the name: a crash then leaves the old file or
    // the new one, whole.
    {
        const int descriptor = open(replacement.name.c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor >= 0) {
            (void)fsync(descriptor);
            (void)close(descriptor);
        }
    }
    const interrupts_held held;
    const char* target = replacement.target.c_str();
    bool moved_away = false; // the earlier file was renamed to the backup, not linked
    if (!backup.empty() && link(target, backup.c_str()) != 0) {
        if (errno == EEXIST) return placing::backup_taken;
        // A file system without hard links: the earlier file is renamed, and the new one takes
        // its name a moment later.
        if (name_is_taken(backup)) return placing::backup_taken;
        if (rename(target, backup.c_str()) != 0) {
            why = reason(errno);
            return placing::failed;
        }
        moved_away = true;
    }
    if (rename(replacement.name.c_str(), target) != 0) {
        why = reason(errno);
        if (moved_away)
            (void)rename(backup.c_str(), target);
        else if (!backup.empty())
            (void)unlink(backup.c_str());
        return placing::failed;
    }
    keep_files_at_interrupt();
    return placing::done;
}

} // namespace fenu
