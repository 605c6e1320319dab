#pragma once

#include <QStringList>

// The program's command line. "tandrel" alone starts the program; --help, --version and the
// commands (toggle, list, copy…) need no display: the commands talk to the running instance over
// the session bus. Data goes to standard output, errors to standard error.
namespace CommandLine {

// Exit statuses of run().
inline constexpr int success = 0;
inline constexpr int failure = 1; // no running instance, no such entry, a bus error
inline constexpr int usageError = 2;

// Runs --help, --version or one command; needs a QCoreApplication. Returns the exit status.
int run(const QStringList &arguments);

// Asks the running instance to open its popup, as a second start does; false when none answers.
bool showRunningInstance();

} // namespace CommandLine
