#pragma once
// Runs the built game as a separate process, as a player's shell would, and keeps what it
// printed on standard output (and standard error, where the arguments send it there).
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace hf::test {

struct Outcome {
    int code;
    std::string out;
};

// `prefix` goes before the game's path (an environment setting, a wrapper command).
inline Outcome Holdfast(const std::string& args, const std::string& prefix = "") {
    std::string cmd = prefix + std::string(HOLDFAST_BINARY_DIR) + "/app/holdfast " + args;
    Outcome r{-1, {}};
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
    int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

}  // namespace hf::test
