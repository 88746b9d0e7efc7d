#pragma once
// Runs the real curvalon-cli binary for the CLI tests.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace clitest {

struct Result {
    int status;
    std::string out, err;
};

inline std::string readAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

inline std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// curvalon-cli with the arguments (each quoted), the given standard input and, when not empty,
// programDir as its program folder. ctest runs tests in parallel processes: every run gets
// files of its own.
inline Result RunCli(const std::vector<std::string>& args, const std::string& input = "",
                     const std::string& programDir = "", const std::string& limits = "") {
    static int counter = 0;
    const std::string base =
        ::testing::TempDir() + "/cli_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    const std::string in = base + "_in.txt", out = base + "_out.txt", err = base + "_err.txt";
    std::ofstream(in, std::ios::binary) << input;
    std::string cmd = limits.empty() ? std::string() : "ulimit " + limits + "; ";
    cmd += programDir.empty() ? std::string() : "CURVALON_PROGRAM_DIR=" + quote(programDir) + " ";
    cmd += quote(CURVALON_CLI);
    for (const auto& a : args) cmd += " " + quote(a);
    cmd += " <" + quote(in) + " >" + quote(out) + " 2>" + quote(err);
    const int st = std::system(cmd.c_str());
    Result r{WIFEXITED(st) ? WEXITSTATUS(st) : -1, readAll(out), readAll(err)};
    std::remove(in.c_str());
    std::remove(out.c_str());
    std::remove(err.c_str());
    return r;
}

}  // namespace clitest
