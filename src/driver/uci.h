// The Universal Chess Interface: the same search, evaluation, book and
// personality behind the protocol most interfaces speak today. Entered by
// "uci" as the first command; the session then stays in UCI mode.
#pragma once

#include <string>

// Answers "uci" and serves UCI lines until "quit" or the end of input.
[[noreturn]] void uci_loop();
// Switches to UCI mode and answers "uci".
void uci_start();
// Carries out one UCI line; false for "quit".
bool uci_execute_line(const std::string& line);
