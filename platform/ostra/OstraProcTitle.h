#pragma once

namespace Ostra {

// Remembers the program's first argument (argv[0], unchanged since start): the title is written
// over the argument area that begins there.
void set_original_argv0(char* argv0);

// Shows the formatted title in place of the command line (what ps shows as arguments) and as
// the name of the calling thread (what ps shows as the command, up to 15 characters). The
// title is cut to the length of the original arguments; the environment is never touched.
void setproctitle(char const* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace Ostra
