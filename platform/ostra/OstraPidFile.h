#pragma once

#include <string>
#include <sys/types.h>

namespace Ostra {

// The process id file "<instance base>/<name>.pid" holds the id of the process that wrote it and
// stays locked (flock) by that process for its life: a live holder is told from a stale file by
// the lock, not by the id, which the system may have given to another process since.

// The path of the process id file of name.
std::string pid_file_path(char const* name);

// The id of the live process that holds the file, read from the file; 0 when there is no file or
// nobody holds it (a stale file); -1 when it is held but its content is not a process id.
pid_t pid_file_holder(char const* name);

// Writes this process's id to the file, whole (a locked temporary file renamed into place), and
// keeps it locked. Returns 0, or -1 with errno set: EEXIST when another live process holds the
// file (left as it is). A failure is logged at level 1.
int set_pid_file(char const* name);

// Removes the file set_pid_file wrote, when this process wrote it and the file still holds this
// process's id, then lets go of it; the event loop calls it when it ends normally.
void releasePidFile();

}  // namespace Ostra
