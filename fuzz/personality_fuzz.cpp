// Personality files of any content: read without harm, the values that are
// read taken, the rest kept.
#include <unistd.h>

#include <cstdio>

#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    fuzz_start_up();
    static const std::string path = "/tmp/ixo_personality_fuzz_" + std::to_string(getpid()) + ".ini";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    personality = DEFAULT_PERSONALITY;
    if (!read_personality(path.c_str())) std::abort();
    personality = DEFAULT_PERSONALITY;
    return 0;
}
