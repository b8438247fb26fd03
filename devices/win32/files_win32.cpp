// Writing files whole on Windows, whose C library's rename refuses an existing target.
#include "devices/files.h"
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <windows.h>

namespace {

// The pending file's path in a fixed buffer, so that a console's control handler (which Windows
// runs on a thread of its own) may read it.
char pending[32768];
volatile LONG have_pending = 0;

std::string swept_folder;
bool swept = false;

constexpr int RANDOM_CHARACTERS = 6;
// A day in the 100-nanosecond units of FILETIME.
constexpr uint64_t STALE_TICKS = 24ull * 60 * 60 * 10000000;

// The folder part of path with its separator, or "" for a name in the current folder.
std::string folder_of(const std::string &path) {
    const size_t cut = path.find_last_of("/\\:");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

uint64_t ticks(FILETIME t) {
    return static_cast<uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime;
}

// The C library's words for the errors a new file meets, the way the POSIX build says them.
const char *reason_of(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return std::strerror(ENOENT);
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
        return std::strerror(EACCES);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return std::strerror(ENOSPC);
    case ERROR_FILENAME_EXCED_RANGE:
        return std::strerror(ENAMETOOLONG);
    default:
        return "the file system refused it";
    }
}

// Removes owner's temporary files in folder that nothing has written to for a day.
void remove_stale(const std::string &folder, const std::string &prefix) {
    FILETIME now_time;
    GetSystemTimeAsFileTime(&now_time);
    const uint64_t now = ticks(now_time);
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((folder + prefix + "*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        if (std::strlen(found.cFileName) != prefix.size() + RANDOM_CHARACTERS ||
            (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            continue;
        if (now - ticks(found.ftLastWriteTime) > STALE_TICKS) DeleteFileA((folder + found.cFileName).c_str());
    } while (FindNextFileA(h, &found));
    FindClose(h);
}

// A new name's random characters: the time, the process and a count, well mixed (splitmix64).
uint64_t next_random() {
    static uint64_t state = GetTickCount64() ^ static_cast<uint64_t>(GetCurrentProcessId()) << 32;
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

} // namespace

bool file_write_target(const std::string &path, std::string *target, std::string *reason) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        *reason = std::strerror(EISDIR);
        return false;
    }
    *target = path;
    return true;
}

std::string pending_file_create(const std::string &target, const char *owner, std::string *reason) {
    pending_file_remove();
    const std::string folder = folder_of(target);
    const std::string prefix = std::string(".") + owner + "-";
    if (!swept || folder != swept_folder) {
        swept = true;
        swept_folder = folder;
        remove_stale(folder, prefix);
    }
    static const char LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temp = folder + prefix;
        uint64_t r = next_random();
        for (int i = 0; i < RANDOM_CHARACTERS; ++i, r /= 62) temp += LETTERS[r % 62];
        if (temp.size() >= sizeof pending) {
            *reason = std::strerror(ENAMETOOLONG);
            return "";
        }
        HANDLE h =
            CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_EXISTS) continue;
            *reason = reason_of(error);
            return "";
        }
        CloseHandle(h);
        std::memcpy(pending, temp.c_str(), temp.size() + 1);
        InterlockedExchange(&have_pending, 1);
        return temp;
    }
    *reason = std::strerror(EEXIST);
    return "";
}

bool pending_file_commit(const std::string &target, std::string *reason) {
    if (!have_pending) {
        *reason = "nothing was written";
        return false;
    }
    std::string ignored;
    if (!file_write_target(target, &ignored, reason)) {
        pending_file_remove();
        return false;
    }
    // Within one volume (the temporary file shares the target's folder) this is a rename.
    if (!MoveFileExA(pending, target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        *reason = reason_of(GetLastError());
        pending_file_remove();
        return false;
    }
    InterlockedExchange(&have_pending, 0);
    return true;
}

void pending_file_remove() {
    if (InterlockedExchange(&have_pending, 0)) DeleteFileA(pending);
}
