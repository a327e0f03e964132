// SPDX-License-Identifier: MIT
// The files of the front end on Windows: names in UTF-16, files told apart by their ids, and
// writes flushed before the close.
#include "files.hpp"

#include <algorithm> // std::any_of
#include <cstring>   // std::memcpy, std::memcmp
#include <fcntl.h>   // _O_WRONLY, _O_BINARY, _O_RDONLY
#include <io.h>      // _get_osfhandle, _open_osfhandle, _fileno, _chsize_s, _close
#include <iterator>  // std::begin, std::end
#include <vector>    // std::vector
#include <windows.h> // MultiByteToWideChar, CreateFile, DeleteFile, GetFileAttributes,
                     // GetFileInformationByHandleEx, FlushFileBuffers, MoveFileEx

namespace fenu {

namespace {

// `name` in UTF-16, as Windows takes file names; empty when it is no UTF-8.
std::wstring wide(const std::string& name) {
    int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(),
                                   static_cast<int>(name.size()), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(size), L'\0');
    if (size > 0)
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(),
                            static_cast<int>(name.size()), text.data(), size);
    return text;
}

std::FILE* open_file(const std::string& name, const wchar_t* wide_mode, const char* mode) {
    std::wstring wide_name = wide(name);
    // A name that is no UTF-8 came in the ANSI code page, which the narrow call takes.
    return wide_name.empty() ? std::fopen(name.c_str(), mode)
                             : _wfopen(wide_name.c_str(), wide_mode);
}

} // namespace

// The system's reason for the last error, as a message says it.
std::string last_reason() {
    const DWORD error = GetLastError();
    char text[256] = {};
    const DWORD size = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, error, 0, text, sizeof text, nullptr);
    std::string reason(text, size);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                               reason.back() == ' ' || reason.back() == '.'))
        reason.pop_back();
    if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z')
        reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
    return reason.empty() ? "error " + std::to_string(error) : reason;
}

std::FILE* open_input_file(const std::string& name) {
    return name.empty() ? nullptr : open_file(name, L"rb", "rb"); // a folder does not open
}

bool hold_shared(std::FILE* file, const std::string& name) {
    if (GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)))) != FILE_TYPE_DISK)
        return true;
    // A second handle that others may read through and none may write through while it is open:
    // kept open until fenu ends. A program that writes the file already makes it fail.
    const std::wstring wide_name = wide(name);
    HANDLE handle = wide_name.empty()
                        ? CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)
                        : CreateFileW(wide_name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) return true; // NOLINT: held until fenu ends
    return GetLastError() != ERROR_SHARING_VIOLATION;
}

std::string why_not_readable(const std::string& name) {
    const std::wstring wide_name = wide(name);
    const DWORD attributes = wide_name.empty() ? GetFileAttributesA(name.c_str())
                                               : GetFileAttributesW(wide_name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return "there is no such file";
        return error == ERROR_ACCESS_DENIED ? "there is no permission to read it" : "";
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return "it is a folder";
    return "";
}

output_file open_output_file(const std::string& name) {
    if (name.empty()) return {};
    // Created when missing, and otherwise left as it is, until emptied; others may read it
    // meanwhile, and none may write it.
    const std::wstring wide_name = wide(name);
    // Deleting it is shared too, so that remove_output_at_interrupt can remove it by name.
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_DELETE;
    HANDLE handle = wide_name.empty()
                        ? CreateFileA(name.c_str(), GENERIC_WRITE, share, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr)
                        : CreateFileW(wide_name.c_str(), GENERIC_WRITE, share, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        output_file refused;
        refused.in_use = GetLastError() == ERROR_SHARING_VIOLATION;
        const DWORD error = GetLastError();
        const DWORD attributes = wide_name.empty() ? GetFileAttributesA(name.c_str())
                                                   : GetFileAttributesW(wide_name.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            refused.why = "it is a folder";
        else if (error == ERROR_PATH_NOT_FOUND)
            refused.why = "there is no such folder";
        else if (error == ERROR_ACCESS_DENIED)
            refused.why = "there is no permission to write it";
        else if (!refused.in_use)
            refused.why = last_reason();
        return refused;
    }
    const bool created = GetLastError() != ERROR_ALREADY_EXISTS;
    // In binary mode, written in large blocks, with the CR of each line end written by fenu.
    const int descriptor =
        _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(handle);
        return {};
    }
    output_file output;
    output.created = created;
    output.regular = GetFileType(handle) == FILE_TYPE_DISK;
    output.file = _fdopen(descriptor, "wb");
    output.crlf = true;
    if (output.file == nullptr) (void)_close(descriptor);
    return output;
}

bool commit_writes(std::FILE* file) {
    // A write that the system deferred, to a network share among others, fails at the flush;
    // CloseHandle would lose it.
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    return GetFileType(handle) != FILE_TYPE_DISK || FlushFileBuffers(handle) != 0;
}

namespace {

// The files that an interrupt removes, while it does, each in UTF-16 or else in the ANSI code
// page; the console's handler runs on a thread of its own, and takes the lock as fenu does.
struct pending_file {
    std::wstring wide;
    std::string narrow;
};
std::vector<pending_file> pending_files;
SRWLOCK pending_lock = SRWLOCK_INIT;

// Holds `pending_lock` while it lives.
struct pending_held {
    pending_held() { AcquireSRWLockExclusive(&pending_lock); }
    ~pending_held() { ReleaseSRWLockExclusive(&pending_lock); }
    pending_held(const pending_held&) = delete;
    pending_held& operator=(const pending_held&) = delete;
};

// Runs before the handler that ends fenu, which the console calls next: a file goes when fenu's
// handle to it closes, as fenu ends.
BOOL WINAPI remove_pending_files(DWORD) {
    const pending_held held;
    for (const pending_file& file : pending_files) {
        if (!file.wide.empty())
            (void)DeleteFileW(file.wide.c_str());
        else
            (void)DeleteFileA(file.narrow.c_str());
    }
    return FALSE;
}

} // namespace

void remove_at_interrupt(const std::string& name) {
    const pending_held held;
    if (pending_files.size() == 2) return;
    pending_files.push_back({wide(name), name});
    if (pending_files.size() == 1) (void)SetConsoleCtrlHandler(remove_pending_files, TRUE);
}

namespace {

// `keep_files_at_interrupt`, with `pending_lock` held.
void keep_pending_files() {
    if (pending_files.empty()) return;
    (void)SetConsoleCtrlHandler(remove_pending_files, FALSE);
    pending_files.clear();
}

} // namespace

void keep_files_at_interrupt() {
    const pending_held held;
    keep_pending_files();
}

bool remove_file(const std::string& name) {
    const std::wstring wide_name = wide(name);
    return wide_name.empty() ? DeleteFileA(name.c_str()) != 0 : DeleteFileW(wide_name.c_str()) != 0;
}

bool name_is_taken(const std::string& name) {
    const std::wstring wide_name = wide(name);
    const DWORD attributes = wide_name.empty() ? GetFileAttributesA(name.c_str())
                                               : GetFileAttributesW(wide_name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) return true;
    const DWORD error = GetLastError();
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

bool empty_file(std::FILE* file) {
    const int descriptor = _fileno(file);
    if (GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(descriptor))) != FILE_TYPE_DISK)
        return true;
    return _chsize_s(descriptor, 0) == 0;
}

namespace {

// What tells a file from every other: its volume and its 128-bit id, where the file system gives
// one (ReFS's 64-bit index need not be unique), else its 64-bit index. Unknown when the system
// gives neither, or an id of zeros, as some network redirectors give for every file.
struct file_identity {
    bool known = false;
    bool wide = false; ///< the 128-bit id, which is never compared with a 64-bit index
    ULONGLONG volume = 0;
    BYTE id[16] = {};
};

file_identity identity_of(HANDLE handle) {
    file_identity identity;
    FILE_ID_INFO info{};
    if (GetFileInformationByHandleEx(handle, FileIdInfo, &info, sizeof info)) {
        static_assert(sizeof info.FileId.Identifier == sizeof identity.id, "a 128-bit id");
        std::memcpy(identity.id, info.FileId.Identifier, sizeof identity.id);
        identity.wide = true;
        identity.volume = info.VolumeSerialNumber;
    } else {
        BY_HANDLE_FILE_INFORMATION old{};
        if (!GetFileInformationByHandle(handle, &old)) return identity;
        const ULONGLONG index = ULONGLONG{old.nFileIndexHigh} << 32 | old.nFileIndexLow;
        std::memcpy(identity.id, &index, sizeof index);
        identity.volume = old.dwVolumeSerialNumber;
    }
    identity.known =
        std::any_of(std::begin(identity.id), std::end(identity.id), [](BYTE b) { return b != 0; });
    return identity;
}

// The path that `handle` was opened by, with every link followed; empty when unknown.
std::wstring final_path_of(HANDLE handle) {
    std::wstring path(MAX_PATH, L'\0');
    DWORD size = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), 0);
    if (size >= path.size()) {
        path.resize(size);
        size = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), 0);
    }
    path.resize(size < path.size() ? size : 0);
    return path;
}

// A handle to the file named `name`, opened for no access at all, which any file allows, in any
// share mode, so that a file another handle holds opens too; folders need the backup flag. A
// name that is no UTF-8 is taken in the ANSI code page, as open_file takes it.
HANDLE open_for_identity(const std::string& name) {
    const std::wstring wide_name = wide(name);
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    return wide_name.empty() ? CreateFileA(name.c_str(), 0, share, nullptr, OPEN_EXISTING,
                                           FILE_FLAG_BACKUP_SEMANTICS, nullptr)
                             : CreateFileW(wide_name.c_str(), 0, share, nullptr, OPEN_EXISTING,
                                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// True when the handles lead to one file.
bool is_same_file(HANDLE in, HANDLE out) {
    const file_identity a = identity_of(in), b = identity_of(out);
    if (a.known && b.known && a.wide == b.wide)
        return a.volume == b.volume && std::memcmp(a.id, b.id, sizeof a.id) == 0;
    // No id to compare: the paths, links followed, in the case-blind way of the system.
    const std::wstring p = final_path_of(in), q = final_path_of(out);
    return !p.empty() && CompareStringOrdinal(p.c_str(), static_cast<int>(p.size()), q.c_str(),
                                              static_cast<int>(q.size()), TRUE) == CSTR_EQUAL;
}

} // namespace

sameness same_file(std::FILE* file, const std::string& name, std::string& why) {
    HANDLE out = open_for_identity(name);
    if (out == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // A name that leads nowhere is no file at all.
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
            error == ERROR_INVALID_NAME)
            return sameness::different;
        why = last_reason();
        return sameness::unknown;
    }
    const bool same = is_same_file(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))), out);
    CloseHandle(out);
    return same ? sameness::same : sameness::different;
}

bool is_standard_input(std::FILE*) {
    return false;
}

std::string_view standard_stream_of(const std::string& name) {
    // Files only, as cmd's "> out.txt" makes standard output: a console is a device, and a pipe
    // has no name that a user would type.
    constexpr DWORD streams[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    constexpr std::string_view names[] = {"standard input", "standard output", "standard error"};
    HANDLE file = INVALID_HANDLE_VALUE;
    std::string_view found;
    for (int i = 0; i < 3 && found.empty(); ++i) {
        HANDLE stream = GetStdHandle(streams[i]);
        if (stream == nullptr || stream == INVALID_HANDLE_VALUE ||
            GetFileType(stream) != FILE_TYPE_DISK)
            continue;
        if (file == INVALID_HANDLE_VALUE) file = open_for_identity(name);
        if (file == INVALID_HANDLE_VALUE) return {};
        if (GetFileType(file) == FILE_TYPE_DISK && is_same_file(stream, file)) found = names[i];
    }
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    return found;
}

replacement_file make_replacement(const std::string& name, std::FILE*) {
    replacement_file replacement;
    replacement.target = name;
    const std::size_t slash = name.find_last_of("\\/");
    const std::string folder =
        slash == std::string::npos ? std::string(".") : name.substr(0, slash + 1);
    const std::wstring wide_folder = wide(folder);
    if (wide_folder.empty()) return replacement; // a name that is no UTF-8: no file is made
    wchar_t made[MAX_PATH + 1] = {};
    // A new, empty file of a name of its own in that folder.
    if (GetTempFileNameW(wide_folder.c_str(), L"fen", 0, made) == 0) return replacement;
    std::FILE* file = _wfopen(made, L"wb");
    if (file == nullptr) {
        (void)DeleteFileW(made);
        return replacement;
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, made, -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
    if (size > 1) WideCharToMultiByte(CP_UTF8, 0, made, -1, narrow.data(), size, nullptr, nullptr);
    replacement.file = file;
    replacement.name = narrow;
    return replacement;
}

placing put_in_place(const replacement_file& replacement, const std::string& backup,
                     file_buffer& output, std::string& why) {
    // Windows renames no file onto one that a handle holds open.
    (void)output.close();
    const std::wstring from = wide(replacement.name), to = wide(replacement.target);
    const std::wstring kept = wide(backup);
    if (from.empty() || to.empty() || (!backup.empty() && kept.empty())) {
        why = "the name is no UTF-8";
        return placing::failed;
    }
    const pending_held held;
    bool moved_away = false;
    if (!backup.empty()) {
        if (!MoveFileExW(to.c_str(), kept.c_str(), 0)) {
            const DWORD error = GetLastError();
            if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
                return placing::backup_taken;
            why = last_reason();
            return placing::failed;
        }
        moved_away = true;
    }
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        why = last_reason();
        if (moved_away) (void)MoveFileExW(kept.c_str(), to.c_str(), 0);
        return placing::failed;
    }
    keep_pending_files();
    return placing::done;
}

} // namespace fenu
