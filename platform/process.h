// Running outside programs (transfer protocols, the SysOp's commands): start,
// wait, and tell "could not start" apart from "ran and failed".
#pragma once

#include <string>
#include <vector>

struct RunResult {
    int start_errno = 0;  // 0 when the program ran; else why it could not start
    int status = 0;       // waitpid status when it ran
};

// Runs argv[0] (a path; no search) with the arguments and waits for it. The
// child's exec failure comes back through a close-on-exec pipe. While it runs,
// Ctrl-C and Ctrl-\ typed on the terminal are for the program, not the node.
RunResult spawn_and_wait(const std::vector<std::string>& argv);

// Runs a command line through the command interpreter: COMSPEC with "/C" and
// the line when COMSPEC is set, otherwise /bin/sh -c. The console is flushed
// and the terminal handed over in the mode the node found it
// (console_suspend), and taken back afterwards (console_resume).
RunResult run_through_interpreter(const std::string& command);
