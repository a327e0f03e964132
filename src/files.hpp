// SPDX-License-Identifier: MIT
// Opens the files the user names, by UTF-8 names on every system, behind a stream buffer that
// reports a failed read as an error rather than as the end of the file.
#pragma once

#include <cstdio>      // std::FILE
#include <streambuf>   // std::streambuf
#include <string>      // std::string
#include <string_view> // std::string_view
#include <utility>     // std::move

namespace fenu {

/// The characters that end a folder's name in a path.
#ifdef _WIN32
inline constexpr const char* folder_separators = "\\/:";
#else
inline constexpr const char* folder_separators = "/";
#endif

/// A stream buffer that owns an open C file, read and written in blocks only (`sgetn`, `sputn`):
/// they go straight to the file, since the converters buffer their own. With `crlf`, each line
/// feed written goes to the file as a carriage return and line feed, in the same one write. A
/// failed read throws `read_error`; a failed write returns a short count.
struct file_buffer : std::streambuf {
    explicit file_buffer(std::FILE* file, bool crlf = false);
    ~file_buffer() override;
    file_buffer(const file_buffer&) = delete;
    file_buffer& operator=(const file_buffer&) = delete;

    /// Closes the file, once. False when anything written to it did not reach it in full: a
    /// write that failed, or one that the system deferred and reports at the close.
    bool close();

    std::FILE* file;
    bool crlf;
    bool wrote = false;    ///< anything was handed to `file` to write
    std::string with_crlf; ///< with `crlf`, room for the text of a write with its CR LF

  protected:
    std::streamsize xsgetn(char* s, std::streamsize n) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
};

/// A stream buffer that hands out `start`, the first bytes of `rest` read already, and then what
/// `rest` gives, in blocks (`sgetn`) only: so the start of an input can be looked at before it is
/// converted, even one that cannot be read twice, as a pipe.
struct replayed_buffer : std::streambuf {
    replayed_buffer(std::string start_bytes, std::streambuf& rest_of_input)
        : start(std::move(start_bytes)), rest(rest_of_input) {}

    std::string start;
    std::size_t given = 0; ///< bytes of `start` handed out
    std::streambuf& rest;

  protected:
    std::streamsize xsgetn(char* s, std::streamsize n) override;
};

/// Reads up to `size` bytes from `in`, fewer only at its end; lets through what `in` throws.
std::string read_start(std::streambuf& in, std::size_t size);

/// Opens the file named `name` (UTF-8) for reading its bytes as they are: no line ends are
/// changed, and a Ctrl-Z is data. Null when it cannot be opened or is a folder.
std::FILE* open_input_file(const std::string& name);

/// Holds `file`, opened by `open_input_file` from `name`, shared while fenu runs, so that no
/// program that locks may write it meanwhile: an advisory read lock on POSIX systems, a second
/// handle whose share mode denies writers on Windows. False when another program holds it for
/// writing already, as fenu holds its outputs, which are then still being written; true for a
/// file that cannot be held, as a pipe, or on a file system that keeps no locks. Not for a file
/// that fenu holds for writing itself.
bool hold_shared(std::FILE* file, const std::string& name);

/// Why `name` cannot be opened for reading, as a message says it: "there is no such file", "it
/// is a folder" or "there is no permission to read it"; empty when the system tells nothing
/// more.
std::string why_not_readable(const std::string& name);

/// An output file as `open_output_file` opens it.
struct output_file {
    std::FILE* file = nullptr; ///< null when it cannot be opened, or is in use
    bool in_use = false;       ///< another program holds it for writing
    bool created = false;      ///< it did not exist: fenu made it
    bool crlf = false;         ///< lines end with CR LF in the file, as on Windows
    bool regular = false;      ///< a regular file, which a file made beside it may replace
    /// Why it cannot be opened, as a message says it ("there is no such folder", "it is a
    /// folder", "there is no permission to write it", ...); empty when the system tells nothing
    /// more.
    std::string why;
};

/// Opens the file named `name` (UTF-8) for writing from its start, creating it, empty, when it
/// does not exist (and saying so); an existing file keeps what it holds until `empty_file`. A
/// regular file is held while it is open, so that a second fenu that names it finds it
/// `in_use` and leaves it alone: an advisory lock on POSIX systems, a share mode that denies
/// writers on Windows. A file whose kind cannot be told, and so cannot be held, is not opened.
output_file open_output_file(const std::string& name);

/// Has the system write what was handed to `file` and report a write that fails, before the
/// file is closed: false when one did. On POSIX systems the close itself reports it; on Windows
/// a close reports nothing, and a file on a disk is flushed.
bool commit_writes(std::FILE* file);

/// Has the file named `name` (UTF-8), one that fenu made, removed when an interrupt (Ctrl-C, or
/// on POSIX systems SIGTERM or SIGHUP) ends fenu before `keep_files_at_interrupt`: a run that
/// ends before it is done leaves no file behind that it made. The interrupt then ends fenu as
/// it would have. Two names at the most are held: the output and a replacement of it.
void remove_at_interrupt(const std::string& name);

/// Ends what `remove_at_interrupt` set up.
void keep_files_at_interrupt();

/// Removes the file named `name` (UTF-8); false when it cannot.
bool remove_file(const std::string& name);

/// True when a file or folder named `name` (UTF-8) exists, or may: only a name that the system
/// says leads nowhere is free.
bool name_is_taken(const std::string& name);

/// Empties `file`, opened by `open_output_file`, when it is a regular file, so that what is
/// written next starts it. False when that fails.
bool empty_file(std::FILE* file);

/// Whether two names lead to one file.
enum class sameness { different, same, unknown };

/// Whether `name` leads to the file that `file` has open, of whatever type and by whatever path
/// or link: the same device and file number. `unknown`, with `why` set to the system's reason,
/// when the system cannot tell, as when it cannot read a file's status.
sameness same_file(std::FILE* file, const std::string& name, std::string& why);

/// True when `input` is fenu's own standard input, as /dev/stdin names it: what the answers left
/// of it is then the input. False on Windows.
bool is_standard_input(std::FILE* input);

/// Which of fenu's own standard streams `name` leads to, "standard input", "standard output" or
/// "standard error", when it is the same regular file, pipe or socket (on Windows, the same
/// file): written to, it would mix the output with the dialogue or take the answers' place.
/// Empty for any other name, a device such as /dev/null among them, and for a name that leads
/// nowhere; "unknown" when the system cannot tell.
std::string_view standard_stream_of(const std::string& name);

/// A new file beside an output, to take the output's place once it is whole.
struct replacement_file {
    std::FILE* file = nullptr; ///< null when it cannot be made
    std::string name;          ///< the new file's name
    std::string target;        ///< the name it takes: the output's, or the file that a link of
                               ///< that name leads to
};

/// Makes a new, empty file in the folder of the file that `name` (UTF-8) leads to, with the
/// permissions of `like`, the output as it is open. Its `file` is null when it cannot be made.
replacement_file make_replacement(const std::string& name, std::FILE* like);

/// What `put_in_place` did.
enum class placing { done, backup_taken, failed };

/// Gives `replacement`, written and closed, the name of its target in one step, and ends what
/// `remove_at_interrupt` set up in the same step, so that an interrupt never removes the file
/// that it has become. With `backup` not empty, the file that had that name is kept under
/// `backup` at the same time: `backup_taken`, with nothing renamed, when a file of that name
/// exists. `output`, the output as fenu holds it open, is closed first where the system would
/// not otherwise rename it (Windows). `failed`, with the system's reason in `why`, when it
/// cannot.
placing put_in_place(const replacement_file& replacement, const std::string& backup,
                     file_buffer& output, std::string& why);

} // namespace fenu
