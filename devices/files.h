// Replacing a file by a newly written one, which each platform does its own way.
#pragma once

// Gives the file at from the name to, replacing a file of that name in one step: the name holds
// the old file or the new one, never neither. Returns false when it cannot (from then stays).
bool replace_file(const char *from, const char *to);
