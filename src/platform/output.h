// Where the engine's words go: the log and the output settings that the
// command loop sets and the search and the tools follow as they write.
#pragma once

#include <fstream>
#include <mutex>
#include <string>

// The log file "log.txt", truncated at every start.
extern std::ofstream logFile;
// 0 or 2; 2 shows the board after each turn and the search statistics.
extern int verbose;
// Set once "uci" opened the session: only UCI lines are written.
extern bool uciMode;
// Set by the xboard command line argument or the "xboard" command: notices
// are written as comments the interface may show.
extern bool xboardMode;

// Held while whole lines are written from one of two threads: the search's
// reports and the answers the input side gives while a search runs
// (readyok, pong), so that neither cuts into a line of the other.
std::mutex& output_lock();

// A notice for whoever reads the output, in the form the protocol in
// force allows: "info string ..." under UCI, "# ..." under xboard, the
// plain text at the console.
void say_notice(const std::string& text);
// A notice from before the protocol is known (start-up with no argument):
// kept until the first line tells who is listening.
void hold_notice(const std::string& text);
void say_held_notices();
