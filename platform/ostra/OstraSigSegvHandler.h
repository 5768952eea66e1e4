#pragma once

namespace Ostra {

// Installs the crash handler for SIGSEGV, SIGBUS, SIGFPE and SIGABRT: it writes a short report
// to the log, puts back the handling the signal had before (the default action, or a
// sanitizer's handler when one was installed) and lets the signal take its course. Returns 0, or
// -1 with the reason in getErrorMessage().
int initSigSegvHandler();

}  // namespace Ostra
