// Pending output files: written under a temporary name, renamed when complete, removed otherwise.
#include "tools/export/output_file.h"
#include "archive/fatal.h"
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The pending file's path, and the directory this run made and has not yet written a frame
// into, in fixed buffers so that a signal handler may read them safely.
char pending[4096];
volatile sig_atomic_t have_pending = 0;
char made_directory[4096];
volatile sig_atomic_t have_made_directory = 0;

void remove_pending() {
    if (have_pending) {
        have_pending = 0;
        unlink(pending);
    }
}

// A failure takes back everything unfinished: the pending file, and the directory made for
// frames that never came (rmdir only removes it while it is empty).
void abandon() {
    remove_pending();
    if (have_made_directory) {
        have_made_directory = 0;
        rmdir(made_directory);
    }
}

void on_signal(int sig) {
    abandon();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void on_fatal(const char *line) {
    abandon();
    std::fprintf(stderr, "%s\n", line);
    std::exit(1);
}

} // namespace

std::string output_begin(const std::string &final_path, std::string *error) {
    remove_pending();
    // A directory of that name would only refuse the rename at the very end.
    struct stat st;
    if (stat(final_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        *error = "cannot write " + final_path + ": " + std::strerror(EISDIR);
        return "";
    }
    std::string temp = final_path + ".partXXXXXX";
    if (temp.size() >= sizeof pending) {
        *error = "cannot write " + final_path + ": the name is too long";
        return "";
    }
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        *error = "cannot write " + final_path + ": " + std::strerror(errno);
        return "";
    }
    std::memcpy(pending, temp.c_str(), temp.size() + 1);
    have_pending = 1;
    // mkstemp makes the file private; the finished file should look like any other new file.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    close(fd);
    return temp;
}

bool output_commit(const std::string &final_path, std::string *error) {
    if (!have_pending) {
        *error = "cannot write " + final_path + ": nothing was written";
        return false;
    }
    if (std::rename(pending, final_path.c_str()) != 0) {
        *error = "cannot write " + final_path + ": " + std::strerror(errno);
        remove_pending();
        return false;
    }
    have_pending = 0;
    have_made_directory = 0; // it holds a finished file now: it stays
    return true;
}

void output_discard() {
    abandon();
}

bool output_directory_made(const std::string &dir) {
    if (dir.size() >= sizeof made_directory) return false;
    std::memcpy(made_directory, dir.c_str(), dir.size() + 1);
    have_made_directory = 1;
    return true;
}

void output_guard_install() {
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    std::signal(SIGHUP, on_signal);
    set_fatal_handler(on_fatal);
}
