// Replacing a file on Windows, whose C library's rename refuses an existing target.
#include "devices/files.h"
#include <windows.h>

bool replace_file(const char *from, const char *to) {
    // Within one volume (a report and its temporary file share a folder) this is a rename.
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != 0;
}
