#include "support/ProgramFolder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <pwd.h>
#include <unistd.h>

namespace curvalon {

namespace {

std::string& overridePath() {
    static std::string path;
    return path;
}

std::string withoutTrailingSlash(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

std::string ensureFolder(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    return path;
}

std::string homeFolder() {
    if (const char* h = std::getenv("HOME"); h && *h) return h;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return ".";
}

}  // namespace

void SetProgramFolderOverride(const std::string& path) { overridePath() = withoutTrailingSlash(path); }

std::string ExecutablePath() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

std::string ExecutableFolder() {
    std::string exe = ExecutablePath();
    if (exe.empty()) return {};
    return withoutTrailingSlash(std::filesystem::path(exe).parent_path().string());
}

std::string UserConfigFolder() {
    // Only an absolute XDG_CONFIG_HOME is meaningful; a relative one is ignored.
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && x[0] == '/')
        return withoutTrailingSlash(x) + "/curvalon";
    return withoutTrailingSlash(homeFolder()) + "/.config/curvalon";
}

bool IsWritableFolder(const std::string& path) {
    if (path.empty()) return false;
    std::error_code ec;
    if (!std::filesystem::is_directory(path, ec)) return false;
    // access() also answers EROFS for a read-only mount.
    return ::access(path.c_str(), W_OK | X_OK) == 0;
}

std::string ChooseProgramFolder(const std::string& exeFolder, bool exeFolderWritable) {
    if (!exeFolder.empty() && exeFolderWritable) return withoutTrailingSlash(exeFolder);
    return ensureFolder(UserConfigFolder());
}

std::string ProgramFolder() {
    if (!overridePath().empty()) return overridePath();
    if (const char* env = std::getenv("CURVALON_PROGRAM_DIR"); env && *env)
        return ensureFolder(withoutTrailingSlash(env));
    std::string exe = ExecutableFolder();
    return ChooseProgramFolder(exe, IsWritableFolder(exe));
}

std::string ProgramFilePath(const std::string& fileName) {
    std::string folder = ProgramFolder();
    return folder == "/" ? folder + fileName : folder + "/" + fileName;
}

}  // namespace curvalon
