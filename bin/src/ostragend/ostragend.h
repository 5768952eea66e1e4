#pragma once

#include "ostra/Logger.h"
#include "ostra/OstraEventLoopPrototype.h"
#include "ostra/OstraGenDirectorPrototype.h"

#include <sys/types.h>

// One message through the framework's logger under the daemon's module name:
// GEND_LOG().put(1, "...") at level 1, GEND_LOG().put("...") at the logger's default level.
#define GEND_LOG() ::Ostra::Log2("corvind", __FILE__, __LINE__, __func__, __PRETTY_FUNCTION__)

// Non-zero (the default): detach into the background; 0: run in the foreground. Option "service".
extern int g_serviceFlag;

// The event loop the process runs; set when it starts, released at process exit.
extern Ostra::OstraEventLoopSP g_eventLoop;

// Start-up (startup.cpp).
int parse_options(int argc, char** argv);
int adjustWorkingDirectory();
int OstraGendWorkerThread();
Ostra::OstraGenDirectorSP doInitialize();
void runDirector(Ostra::OstraGenDirectorSP const& director);

// Detaching with the start-up report through a pipe (daemonize.cpp).
int doDaemon();
int doParent(pid_t child, int readEnd);
void doChild(int writeEnd);
Ostra::OstraGenDirectorSP prepareDaemonChild();
void reportToParent(int writeEnd, int value);
void waitForChild(pid_t child);
