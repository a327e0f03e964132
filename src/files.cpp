#include "files.hpp"

#include <stdexcept> // std::runtime_error

#ifdef _WIN32
#include <io.h>      // _get_osfhandle, _fileno, _chsize_s
#include <windows.h> // MultiByteToWideChar, CreateFile, GetFileInformationByHandle
#else
#include <sys/stat.h> // fstat, stat
#include <unistd.h>   // ftruncate
#endif

namespace fenu {

file_buffer::file_buffer(std::FILE* file) : file(file) {
    // The converters read and write blocks of 64 KiB: the C library's own buffer would only cut
    // them into more system calls, twice as many here.
    if (file != nullptr) (void)std::setvbuf(file, nullptr, _IONBF, 0);
}

file_buffer::~file_buffer() {
    close();
}

bool file_buffer::close() {
    if (file == nullptr) return true;
    bool written = std::ferror(file) == 0;
    written &= std::fclose(file) == 0; // where the system reports a write it had deferred
    file = nullptr;
    return written;
}

std::streamsize file_buffer::xsgetn(char* s, std::streamsize n) {
    auto given = static_cast<std::streamsize>(std::fread(s, 1, static_cast<std::size_t>(n), file));
    if (given < n && std::ferror(file)) throw std::runtime_error("read error");
    return given;
}

std::streamsize file_buffer::xsputn(const char* s, std::streamsize n) {
    return static_cast<std::streamsize>(std::fwrite(s, 1, static_cast<std::size_t>(n), file));
}

#ifdef _WIN32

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

std::FILE* open_input_file(const std::string& name) {
    return name.empty() ? nullptr : open_file(name, L"rb", "rb"); // a folder does not open
}

std::FILE* open_output_file(const std::string& name) {
    // Appending creates a missing file and leaves an existing one as it is, until emptied.
    return name.empty() ? nullptr : open_file(name, L"a", "a");
}

bool empty_file(std::FILE* file) {
    const int descriptor = _fileno(file);
    if (GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(descriptor))) != FILE_TYPE_DISK)
        return true;
    return _chsize_s(descriptor, 0) == 0;
}

bool is_same_file(std::FILE* input, const std::string& name) {
    BY_HANDLE_FILE_INFORMATION a{}, b{};
    auto in = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(input)));
    std::wstring wide_name = wide(name);
    // Opened for no access at all, which any file allows; folders need the backup flag. A name
    // that is no UTF-8 is taken in the ANSI code page, as open_file takes it.
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE out = wide_name.empty()
                     ? CreateFileA(name.c_str(), 0, share, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr)
                     : CreateFileW(wide_name.c_str(), 0, share, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (out == INVALID_HANDLE_VALUE) return false;
    bool same = GetFileInformationByHandle(in, &a) && GetFileInformationByHandle(out, &b) &&
                a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
                a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
    CloseHandle(out);
    return same;
}

std::string_view standard_stream_of(const std::string&) {
    return {};
}

#else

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
    // A pipe or a device has nothing to empty.
    return !S_ISREG(status.st_mode) || ftruncate(fileno(file), 0) == 0;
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

#endif

} // namespace fenu
