// The few operating-system services the engine leans on, kept in one place.
#pragma once

#include <cstddef>
#include <string>

// Monotonic wall clock in milliseconds since the first call.
int read_clock();
// A whole line is waiting (or the buffer is full). The end of input is no
// command and does not count, so searches under a closed input run their
// normal course.
bool input_pending();
// Under UCI a search goes on through most input: isready is answered at
// once (and consumed) and only stop, quit or ponderhit count as pending.
void set_uci_input(bool on);
// One line of standard input without its line end (and without a trailing
// carriage return). Keeps at most LINE_KEEP characters of an overlong line
// but consumes it whole; length is the full length. False at end of input.
constexpr std::size_t LINE_KEEP = 4096;
bool read_line(std::string& line, std::size_t& length);
// Clears the console when standard output is a terminal.
void clear_console();
// Waits for one character of standard input (the generators' pause after a
// diagnostic); -1 at end of input.
int wait_key();
