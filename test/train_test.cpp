// The trainer end to end: a few games of data, a short training that
// lowers its loss and writes a network the engine loads, a second run
// that goes on from the checkpoint, and the engine's EvalFile and
// Use NNUE options with good and broken files, in both protocols.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engine_process.h"
#include "nnue/network.h"
#include "scratch_folder.h"
#include "train/trainer.h"

namespace {

class TrainTest : public ScratchFolderTest {};

// Runs a shell command and returns its standard output; standard error is included only if the
// command itself redirects it, as the 2>&1 below does. If the pipe cannot be opened, the result is
// an empty string.
std::string run(const std::string& command) {
    std::string out;
    if (std::FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        // pclose yields the command's wait status, so a non-zero exit or a death by signal leaves
        // this mark at the end of the text.
        if (pclose(p) != 0) out += "<failed>";
    }
    return out;
}

int epoch_lines(const std::string& text) {
    int n = 0;
    std::istringstream lines(text);
    // rfind with position 0 can match only at the start of the line, so "epoch " further along
    // does not count.
    for (std::string line; std::getline(lines, line);) n += line.rfind("epoch ", 0) == 0;
    return n;
}

TEST_F(TrainTest, TrainsResumesAndTheEngineLoadsTheResult) {
    // Every command first changes into the scratch folder, so bare names such as data.bin and
    // net.nnue mean the same files as the full paths given to the trainer.
    const std::string in = "cd '" + dir.string() + "' && '" IXO_BINARY "' ";
    ASSERT_EQ(std::system((in + "--style modern gendata data.bin 6 300 3 2 2>/dev/null").c_str()), 0);

    TrainSettings s;
    s.data = {(dir / "data.bin").string()};
    s.output = (dir / "net.nnue").string();
    s.name = "fixture";
    s.epochs = 6;
    s.threads = 2;
    s.batch = 64;
    s.rate = 0.005;
    TrainReport report;
    std::string error;
    ASSERT_TRUE(train_network(s, report, error)) << error;
    ASSERT_EQ(report.trainLoss.size(), 6u);
    EXPECT_GT(report.trained, 100);
    EXPECT_LT(report.trainLoss.back(), report.trainLoss.front());
    EXPECT_GT(report.scale, 50);
    auto net = std::make_unique<nnue::Network>();
    ASSERT_TRUE(nnue::load_network_file(s.output, *net, error)) << error;
    EXPECT_STREQ(net->name, "fixture");

    // The command goes on from the checkpoint: two epochs more.
    const std::string more = run(in + "train net.nnue data.bin --epochs 8 --threads 2 --batch 64 --name fixture 2>&1");
    EXPECT_NE(more.find("going on from"), std::string::npos) << more;
    // The epoch count is a total, not an addition: 6 are already done, so asking for 8 prints 8 -
    // 6 = 2 epoch lines.
    EXPECT_EQ(epoch_lines(more), 2) << more;
    for (const char* bad : {"", "net.nnue", "net.nnue data.bin --epochs 0", "net.nnue data.bin --lambda 2",
                            "net.nnue data.bin --rate x", "net.nnue missing.bin", "net.nnue data.bin --what"})
        EXPECT_NE(std::system((in + "train " + bad + " >/dev/null 2>&1").c_str()), 0) << bad;

    // A broken copy: one weight byte changed.
    std::string bytes;
    {
        std::ifstream f(s.output, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        bytes = ss.str();
    }
    // Flipping the lowest bit changes the byte whatever its value and leaves the file's length
    // alone, so the refusal must name the checksum.
    bytes[100] ^= 1;
    // The temporary stream closes at the end of this statement, so the whole file is written
    // before the engine opens it.
    std::ofstream(dir / "broken.nnue", std::ios::binary) << bytes;

    Engine uci("");
    uci.send("uci");
    std::string line, evalFile;
    // Stopping at "<timeout>" too keeps a silent engine from looping here forever; the checks
    // after it then fail.
    while ((line = uci.line()) != "uciok" && line != "<timeout>")
        if (line.rfind("option name EvalFile", 0) == 0) evalFile = line;
    EXPECT_EQ(evalFile, std::string("option name EvalFile type string default ") + nnue::builtin_network_name());
    uci.send("setoption name EvalFile value " + (dir / "broken.nnue").string());
    line = uci.line();
    EXPECT_EQ(line.rfind("info string cannot load network, " + std::string(nnue::builtin_network_name()) + " kept", 0),
              0u) << line;
    EXPECT_NE(line.find("checksum"), std::string::npos) << line;
    uci.send("setoption name EvalFile value " + s.output);
    uci.send("setoption name Use NNUE value true");
    uci.send("position startpos moves e2e4");
    uci.send("go depth 4");
    // Passes over whatever the search prints before its move.
    do line = uci.line();
    while (line.rfind("bestmove", 0) != 0 && line != "<timeout>");
    EXPECT_EQ(line.rfind("bestmove ", 0), 0u) << line;
    uci.send("isready");
    // readyok must be the very next line, so nothing may follow bestmove.
    EXPECT_EQ(uci.line(), "readyok");

    Engine xb("xboard");
    xb.send("protover 2");
    bool named = false;
    while ((line = xb.line()) != "feature done=1" && line != "<timeout>")
        named = named || line == std::string("feature option=\"EvalFile -file ") + nnue::builtin_network_name() + "\"";
    EXPECT_TRUE(named);
    xb.send("option EvalFile=" + (dir / "missing.nnue").string());
    EXPECT_EQ(xb.line().rfind("Error (cannot load network", 0), 0u);
    xb.send("option Use NNUE=2");
    EXPECT_EQ(xb.line().rfind("Error (Use NNUE must be 0 or 1)", 0), 0u);
    xb.send("option EvalFile=" + s.output);
    xb.send("option Use NNUE=1");
    xb.send("ping 3");
    // The pong coming first shows that both accepted options were taken without a reply.
    EXPECT_EQ(xb.line(), "pong 3");
}

}  // namespace
