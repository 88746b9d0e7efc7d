/*
 * Resolves the program folder by trying, in order, an in-process override, the
 * CURVALON_PROGRAM_DIR variable, a portable executable folder and the user configuration folder,
 * deciding again on every ProgramFolder() call. The executable folder comes from the
 * /proc/self/exe link. The choice between the portable folder and the user folder sits in
 * ChooseProgramFolder, which takes the portable and writable flags as arguments. Reaching the user
 * folder creates it and seeds it with the shipped default files from ../share/curvalon, never
 * replacing files already there. Filesystem errors are taken through error codes and become empty
 * strings or false rather than exceptions.
 */
#include "support/ProgramFolder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <pwd.h>
#include <unistd.h>

namespace curvalon {

namespace {

// A function-local static, so the override exists before its first use from any translation unit;
// empty means no override.
std::string& overridePath() {
    static std::string path;
    return path;
}

// Strips every trailing '/' but keeps a lone root: "/a//" becomes "/a", and "/" and "//" both
// become "/".
std::string withoutTrailingSlash(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

// Creation errors are swallowed through ec and the path is returned unchanged, so a caller always
// gets a folder name and a later write is what reports the failure.
std::string ensureFolder(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    return path;
}

// HOME wins when set and non-empty, then the password database entry of the real user id; "." is
// the last resort and makes the user folder relative to the working directory.
std::string homeFolder() {
    if (const char* h = std::getenv("HOME"); h && *h) return h;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return ".";
}

}  // namespace

// withoutTrailingSlash("") stays empty, so passing an empty path clears the override.
void SetProgramFolderOverride(const std::string& path) { overridePath() = withoutTrailingSlash(path); }

std::string ExecutablePath() {
    std::error_code ec;
    // Any error, such as no /proc, gives an empty string, which every caller below treats as an
    // unknown executable.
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
    // With HOME "/home/u/" and no usable XDG_CONFIG_HOME this yields "/home/u/.config/curvalon".
    return withoutTrailingSlash(homeFolder()) + "/.config/curvalon";
}

bool IsWritableFolder(const std::string& path) {
    if (path.empty()) return false;
    std::error_code ec;
    // is_directory with an error code answers false for both a missing path and a failed query, so
    // either case counts as not writable.
    if (!std::filesystem::is_directory(path, ec)) return false;
    // access() also answers EROFS for a read-only mount.
    return ::access(path.c_str(), W_OK | X_OK) == 0;
}

bool IsPortableFolder(const std::string& exeFolder) {
    if (exeFolder.empty()) return false;
    std::error_code ec;
    // Only a regular file (or a link to one) named kPortableMarker counts; a folder of that name
    // does not.
    return std::filesystem::is_regular_file(std::filesystem::path(exeFolder) / kPortableMarker, ec);
}

const std::vector<std::string>& ShippedDefaultFiles() {
    static const std::vector<std::string> names = {"Default.gft", "Equation.txt"};
    return names;
}

std::string SharedDataFolder(const std::string& exeFolder) {
    if (exeFolder.empty()) return {};
    namespace fs = std::filesystem;
    // lexically_normal folds the ".." textually without resolving links: "/opt/c/bin" gives
    // "/opt/c/share/curvalon".
    const fs::path shared = (fs::path(exeFolder) / ".." / "share" / "curvalon").lexically_normal();
    std::error_code ec;
    if (!fs::is_directory(shared, ec)) return {};
    return withoutTrailingSlash(shared.string());
}

std::string SharedDataFolder() { return SharedDataFolder(ExecutableFolder()); }

std::vector<std::string> CopyShippedDefaults(const std::string& sharedFolder,
                                             const std::string& userFolder) {
    namespace fs = std::filesystem;
    std::vector<std::string> copied;
    if (sharedFolder.empty() || userFolder.empty()) return copied;
    for (const std::string& name : ShippedDefaultFiles()) {
        const fs::path from = fs::path(sharedFolder) / name;
        const fs::path to = fs::path(userFolder) / name;
        std::error_code ec;
        // A missing or non-regular source is skipped; symlink_status makes even a dangling link at
        // the destination count as present, so nothing already at that name is replaced.
        if (!fs::is_regular_file(from, ec) || fs::exists(fs::symlink_status(to, ec))) continue;
        // skip_existing: a file that appeared meanwhile (another instance starting) is kept.
        if (fs::copy_file(from, to, fs::copy_options::skip_existing, ec) && !ec) {
            // The shipped file is read-only for the user; the copy is theirs to rewrite.
            fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write,
                            fs::perm_options::add, ec);
            // The name is listed once the copy succeeded, even if adding the owner permissions
            // failed.
            copied.push_back(name);
        }
    }
    return copied;
}

std::string ChooseProgramFolder(const std::string& exeFolder, bool portable,
                                bool exeFolderWritable) {
    // All three conditions are needed: a marked folder that is read-only falls through to the user
    // folder.
    if (!exeFolder.empty() && portable && exeFolderWritable) return withoutTrailingSlash(exeFolder);
    const std::string user = ensureFolder(UserConfigFolder());
    // Runs on every call that reaches this branch; files already present are skipped, so repeated
    // calls only fill gaps.
    CopyShippedDefaults(SharedDataFolder(exeFolder), user);
    return user;
}

std::string ProgramFolder() {
    // Checked first on every call, so setting or clearing the override takes effect at once.
    if (!overridePath().empty()) return overridePath();
    if (const char* env = std::getenv("CURVALON_PROGRAM_DIR"); env && *env)
        return ensureFolder(withoutTrailingSlash(env));
    std::string exe = ExecutableFolder();
    return ChooseProgramFolder(exe, IsPortableFolder(exe), IsWritableFolder(exe));
}

std::string ProgramFilePath(const std::string& fileName) {
    std::string folder = ProgramFolder();
    // Avoids a double slash when the folder is the root: "/" with "a" gives "/a".
    return folder == "/" ? folder + fileName : folder + "/" + fileName;
}

}  // namespace curvalon
