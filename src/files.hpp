// Opens the files the user names, by UTF-8 names on every system, behind a stream buffer that
// reports a failed read as an error rather than as the end of the file.
#pragma once

#include <cstdio>      // std::FILE
#include <streambuf>   // std::streambuf
#include <string>      // std::string
#include <string_view> // std::string_view

namespace fenu {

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
    bool wrote = false; ///< anything was handed to `file` to write

  protected:
    std::streamsize xsgetn(char* s, std::streamsize n) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
};

/// Opens the file named `name` (UTF-8) for reading its bytes as they are: no line ends are
/// changed, and a Ctrl-Z is data. Null when it cannot be opened or is a folder.
std::FILE* open_input_file(const std::string& name);

/// Why `name` cannot be opened for reading, as a message says it: "there is no such file", "it
/// is a folder" or "there is no permission to read it"; empty when the system tells nothing
/// more.
std::string why_not_readable(const std::string& name);

/// An output file as `open_output_file` opens it.
struct output_file {
    std::FILE* file = nullptr; ///< null when it cannot be opened
    bool in_use = false;       ///< another program holds it for writing
    bool created = false;      ///< it did not exist: fenu made it
    bool crlf = false;         ///< lines end with CR LF in the file, as on Windows
};

/// Opens the file named `name` (UTF-8) for writing from its start, creating it, empty, when it
/// does not exist (and saying so); an existing file keeps what it holds until `empty_file`. A
/// regular file is held while it is open, so that a second fenu that names it finds it
/// `in_use` and leaves it alone: an advisory lock on POSIX systems, a share mode that denies
/// writers on Windows.
output_file open_output_file(const std::string& name);

/// Has the system write what was handed to `file` and report a write that fails, before the
/// file is closed: false when one did. On POSIX systems the close itself reports it; on Windows
/// a close reports nothing, and a file on a disk is flushed.
bool commit_writes(std::FILE* file);

/// Has the output file named `name`, which fenu created, opened as `output`, removed when an
/// interrupt (Ctrl-C, or on POSIX systems SIGTERM or SIGHUP) ends fenu before
/// `keep_output_at_interrupt`: a run that ends before its conversion leaves no file behind
/// that it made. The interrupt then ends fenu as it would have.
void remove_output_at_interrupt(const std::string& name, const output_file& output);

/// Ends what `remove_output_at_interrupt` set up, as the conversion starts.
void keep_output_at_interrupt();

/// Removes the file named `name` (UTF-8); false when it cannot.
bool remove_file(const std::string& name);

/// Empties `file`, opened by `open_output_file`, when it is a regular file, so that what is
/// written next starts it. False when that fails.
bool empty_file(std::FILE* file);

/// True when `name` leads to the file that `input` has open, of whatever type and by whatever
/// path or link: the same device and file number.
bool is_same_file(std::FILE* input, const std::string& name);

/// True when `input` is fenu's own standard input, as /dev/stdin names it: what the answers left
/// of it is then the input. False on Windows.
bool is_standard_input(std::FILE* input);

/// Which of fenu's own standard streams `name` leads to, "standard input", "standard output" or
/// "standard error", when it is the same regular file, pipe or socket (on Windows, the same
/// file): written to, it would mix the output with the dialogue or take the answers' place.
/// Empty for any other name, a device such as /dev/null among them.
std::string_view standard_stream_of(const std::string& name);

} // namespace fenu
