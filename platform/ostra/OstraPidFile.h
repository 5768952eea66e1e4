#pragma once

namespace Ostra {

// Writes this process's id to "<instance base>/<name>.pid", whole (a temporary file renamed into
// place). Returns 0, or -1 with errno set; a failure is logged at level 1.
int set_pid_file(char const* name);

// Removes the file set_pid_file wrote, when this process wrote it; the event loop calls it when
// it ends normally.
void releasePidFile();

}  // namespace Ostra
