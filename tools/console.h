// Console output of the tools: where it goes and how it is printed.
#pragma once

namespace corvane {

// Keeps standard output when it is open on a terminal, pipe, file or socket
// (the caller's console or redirection); otherwise (started from a desktop
// launcher with no output) reopens it on "bench.txt" in the current folder.
void attachConsole();

// printf-style output to standard output. Every tool message goes through
// it; standard error is used only to say that standard output failed.
void printMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Sends the messages printed so far to standard output now (a progress line
// before a long search).
void flushMessages();

// Flushes standard output and tells whether every message reached it: 0, or
// the first write error's errno value (-1 when the error gave none).
int messageError();

}  // namespace corvane
