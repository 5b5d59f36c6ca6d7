// The few operating-system services the engine leans on, kept in one place.
#pragma once

#include <cstddef>
#include <string>

// Monotonic wall clock in milliseconds since the first call.
int read_clock();
// What a line that arrives while a search runs means to it: it ends the
// search (the command loop reads it afterwards), it waits behind the
// search, or it was carried out on the spot and is taken out of the input.
enum class PendingLine { STOPS, WAITS, DONE };
// The protocol's judge of such lines, given without line end or carriage
// return. Without one, every line stops the search.
using PendingLineJudge = PendingLine (*)(const char* text, std::size_t length);
void set_pending_line_judge(PendingLineJudge judge);
// A line is judged once a search: a new search judges the waiting lines
// again, as its protocol state may read them otherwise.
void judge_input_afresh();
// Reads what has arrived and judges each whole waiting line in turn, up to
// the first that stops the search. True when one does, when the input has
// ended (no interface is left to end the search), or when megabytes of
// lines wait.
bool input_pending();
// Blocks until more input arrives or the input ends.
void wait_for_input();
// The same, or until the descriptor wakeFd is readable: false then.
bool wait_for_input_or(int wakeFd);
// One line of standard input without its line end (and without a trailing
// carriage return). Keeps at most LINE_KEEP characters of an overlong line
// but consumes it whole; length is the full length, or above LINE_KEEP for
// an overlong line. False at end of input.
constexpr std::size_t LINE_KEEP = 4096;
bool read_line(std::string& line, std::size_t& length);
// Clears the console when standard output is a terminal.
void clear_console();
// Waits for one character of standard input (the generators' pause after a
// diagnostic); -1 at end of input.
int wait_key();
// The folder of the running program, from the system (empty when it
// cannot say): the installed data lie beside it in ../share/ixo.
std::string executable_folder();
// True when standard input is a terminal: a person types.
bool input_is_terminal();
// A whole decimal command-line argument within min..max; the value is
// written only when it is one.
bool parse_bounded(const char* text, long min, long max, long& value);
