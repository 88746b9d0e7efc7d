#pragma once
// Shared pieces of the fuzz targets: a scratch folder for readers that need a file name, a
// prompter that answers questions from the input and counts the boxes shown, and a check that
// stops the run with a message when an invariant does not hold.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/Prompter.h"

namespace curvalon::fuzz {

[[noreturn]] inline void Fail(const char* file, int line, const char* what) {
    std::fprintf(stderr, "%s:%d: invariant failed: %s\n", file, line, what);
    std::abort();
}
#define FUZZ_CHECK(cond) \
    do { \
        if (!(cond)) ::curvalon::fuzz::Fail(__FILE__, __LINE__, #cond); \
    } while (0)

// One folder per process, removed at exit; each input overwrites the files in it.
inline const std::string& ScratchFolder() {
    // Never destroyed: the exit handler below still needs it.
    static const std::string* dir = [] {
        std::string t = (std::filesystem::temp_directory_path() / "curvalon-fuzz-XXXXXX").string();
        if (!mkdtemp(t.data())) std::abort();
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(ScratchFolder(), ec);
        });
        return new std::string(t);
    }();
    return *dir;
}

inline std::string ScratchPath(std::string_view name) { return ScratchFolder() + "/" + std::string(name); }

inline std::string WriteScratch(std::string_view name, std::string_view bytes) {
    const std::string path = ScratchPath(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) std::abort();
    return path;
}

// Answers questions from a bit pattern taken from the input; remembers what was shown.
class FuzzPrompter : public Prompter {
public:
    explicit FuzzPrompter(std::uint32_t bits = 0) : bits_(bits) {}
    void message(MsgKind, const std::string& text) override {
        FUZZ_CHECK(!text.empty());
        ++messages;
        texts.push_back(text);
    }
    bool question(const std::string& text) override {
        FUZZ_CHECK(!text.empty());
        ++questions;
        texts.push_back(text);
        return (bits_ >> (questions % 32)) & 1u;
    }
    int messages = 0;
    int questions = 0;
    std::vector<std::string> texts;

private:
    std::uint32_t bits_;
};

// Reads leading control bytes off an input; zero once the input is used up.
struct ByteReader {
    const std::uint8_t* p;
    std::size_t n;
    std::uint8_t byte() {
        if (!n) return 0;
        --n;
        return *p++;
    }
    std::string_view rest() const { return {reinterpret_cast<const char*>(p), n}; }
};

}  // namespace curvalon::fuzz
