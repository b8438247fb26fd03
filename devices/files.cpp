// Writing files whole on POSIX systems (Linux, and the browser's file system in memory), whose
// rename replaces the target in one step.
#include "devices/files.h"
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The pending file's path in a fixed buffer, so that a signal handler may read it.
char pending[4096];
volatile sig_atomic_t have_pending = 0;

// The folder last looked through for stale temporary files: once per folder is enough.
std::string swept_folder;
bool swept = false;

constexpr int RANDOM_CHARACTERS = 6; // mkstemp's XXXXXX
constexpr time_t STALE_SECONDS = 24 * 60 * 60;
// As many links as the kernel itself follows in one path.
constexpr int MAX_LINKS = 40;

// The folder part of path with its slash, or "" for a name in the current folder.
std::string folder_of(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Why a file of this type cannot be replaced by a new regular file.
const char *not_regular_reason(mode_t mode) {
    return S_ISDIR(mode) ? std::strerror(EISDIR) : "not a regular file";
}

// Removes the regular files of folder named prefix plus the random characters that nothing has
// written to for a day: what runs that were killed mid-write left.
void remove_stale(const std::string &folder, const std::string &prefix) {
    DIR *d = opendir(folder.empty() ? "." : folder.c_str());
    if (!d) return;
    const time_t now = std::time(nullptr);
    while (const dirent *e = readdir(d)) {
        if (std::strlen(e->d_name) != prefix.size() + RANDOM_CHARACTERS ||
            std::strncmp(e->d_name, prefix.c_str(), prefix.size()) != 0)
            continue;
        const std::string path = folder + e->d_name;
        struct stat st;
        if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && now - st.st_mtime > STALE_SECONDS)
            unlink(path.c_str());
    }
    closedir(d);
}

} // namespace

bool file_write_target(const std::string &path, std::string *target, std::string *reason) {
    std::string p = path;
    for (int links = 0;; ++links) {
        struct stat st;
        if (lstat(p.c_str(), &st) != 0) {
            // Nothing there yet: the file is new (whether its folder takes it shows when it is made).
            if (errno == ENOENT) break;
            *reason = std::strerror(errno);
            return false;
        }
        if (S_ISREG(st.st_mode)) break;
        if (!S_ISLNK(st.st_mode)) {
            *reason = not_regular_reason(st.st_mode);
            return false;
        }
        char link[4096];
        const ssize_t n = readlink(p.c_str(), link, sizeof link);
        if (links == MAX_LINKS || n <= 0 || n == static_cast<ssize_t>(sizeof link)) {
            *reason = std::strerror(links == MAX_LINKS ? ELOOP : n < 0 ? errno : ENAMETOOLONG);
            return false;
        }
        const std::string to(link, static_cast<size_t>(n));
        p = to[0] == '/' ? to : folder_of(p) + to;
    }
    *target = p;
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
    const std::string temp = folder + prefix + std::string(RANDOM_CHARACTERS, 'X');
    if (temp.size() >= sizeof pending) {
        *reason = std::strerror(ENAMETOOLONG);
        return "";
    }
    std::memcpy(pending, temp.c_str(), temp.size() + 1);
    const int fd = mkstemp(pending);
    if (fd < 0) {
        *reason = std::strerror(errno);
        return "";
    }
    have_pending = 1;
    // mkstemp makes the file private; the finished file should look like any other new file. Its
    // owner keeps reading and writing whatever the mask (the browser's file system starts with
    // 0777), since the caller writes the file by its name next.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, (0666 & ~mask) | S_IRUSR | S_IWUSR);
    close(fd);
    return pending;
}

bool pending_file_commit(const std::string &target, std::string *reason) {
    if (!have_pending) {
        *reason = "nothing was written";
        return false;
    }
    // Something that took the name while the file was written is not replaced either.
    struct stat st;
    if (lstat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        *reason = not_regular_reason(st.st_mode);
        pending_file_remove();
        return false;
    }
    if (std::rename(pending, target.c_str()) != 0) {
        *reason = std::strerror(errno);
        pending_file_remove();
        return false;
    }
    have_pending = 0;
    return true;
}

void pending_file_remove() {
    if (have_pending) {
        have_pending = 0;
        unlink(pending);
    }
}
