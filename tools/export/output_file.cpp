// Pending output files: written under a temporary name, renamed when complete, removed otherwise.
#include "tools/export/output_file.h"
#include "archive/fatal.h"
#include "devices/files.h"
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// The exporter's name in its temporary files: ".skaldo-export-" and six characters.
constexpr const char *EXPORTER_NAME = "skaldo-export";

// Where the pending file goes once complete (a symbolic link's target, say).
std::string pending_target;

// The directory this run made and has not yet written a frame into, in a fixed buffer so that a
// signal handler may read it.
char made_directory[4096];
volatile sig_atomic_t have_made_directory = 0;

// A failure takes back everything unfinished: the pending file, and the directory made for
// frames that never came (rmdir only removes it while it is empty).
void abandon() {
    pending_file_remove();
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
    pending_file_remove();
    std::string reason;
    std::string temp;
    if (file_write_target(final_path, &pending_target, &reason))
        temp = pending_file_create(pending_target, EXPORTER_NAME, &reason);
    if (temp.empty()) *error = "cannot write " + final_path + ": " + reason;
    return temp;
}

bool output_commit(const std::string &final_path, std::string *error) {
    std::string reason;
    if (!pending_file_commit(pending_target, &reason)) {
        *error = "cannot write " + final_path + ": " + reason;
        return false;
    }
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
    // A hang-up that nohup made the exporter ignore stays ignored: the export goes on.
    struct sigaction hang_up {};
    if (sigaction(SIGHUP, nullptr, &hang_up) == 0 && hang_up.sa_handler != SIG_IGN)
        std::signal(SIGHUP, on_signal);
    // A write beyond a file-size limit then fails as on a full disk, and is reported.
    std::signal(SIGXFSZ, SIG_IGN);
    set_fatal_handler(on_fatal);
}
