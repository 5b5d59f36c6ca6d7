// The settings both protocols offer as options: one table of numbers with
// their ranges and of switches, so that UCI's setoption and xboard's
// option command set the same things with the same limits.
#pragma once

#include <string>

struct NumberOption {
    const char* uciName;
    const char* xboardName;
    int* value;
    int defaultValue, min, max;
};

struct SwitchOption {
    const char* uciName;
    const char* xboardName;
    bool* value;
};

// The option of that name (either protocol's, case-insensitive), or nullptr.
const NumberOption* find_number_option(const std::string& lowerName);
const SwitchOption* find_switch_option(const std::string& lowerName);
// Sets it from text; false when the text is no number within the range.
bool set_number_option(const NumberOption& o, const std::string& text);

// Reads a personality file given by an interface; false when it cannot
// be opened (nothing changes then).
bool load_personality_file(const std::string& path);
// EvalFile: the network file to evaluate with; empty, "<default>" or the
// built-in network's name give that one. False with the reason when the
// file is refused, and the network in use stays.
bool set_eval_file(const std::string& path, std::string& error);
// The name the interfaces show for the network in use.
std::string eval_file_name();

// The xboard "feature option=..." lines of every setting it can change.
void print_xboard_options();
// xboard "option NAME[=VALUE]".
void xboard_option(const char* line);
// Loads the Syzygy tables of the path; the answer goes out line by line
// behind the protocol's prefix ("info string ", "# ").
void set_syzygy_path(const std::string& path, const char* prefix);
// xboard "egtpath syzygy PATH".
void xboard_egtpath(const char* line);
