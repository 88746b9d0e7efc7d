/*
 * Tests how the program picks the folder for its files. An override set by
 * SetProgramFolderOverride wins over the CURVALON_PROGRAM_DIR variable, and that variable wins
 * over the folder ChooseProgramFolder derives from the executable's folder, the portable marker,
 * write access and the XDG config home. The override is process-wide state, so the fixture clears
 * it around every test. Other tests check the helpers this choice rests on: finding the
 * executable, recognising the marker file, testing write access, finding PREFIX/share/curvalon
 * from PREFIX/bin, and copying shipped defaults without replacing the user's files.
 */
#include "support/ProgramFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "SupportTestUtil.h"

namespace curvalon {
namespace {

using testutil::ScopedEnv;
using testutil::ScratchDir;
namespace fs = std::filesystem;

// Every test starts without an override and restores that at the end.
class ProgramFolderTest : public ::testing::Test {
protected:
    // Clearing in SetUp as well as TearDown means no test sees an override left behind by earlier
    // code in the same process.
    void SetUp() override { SetProgramFolderOverride(""); }
    void TearDown() override { SetProgramFolderOverride(""); }
};

TEST_F(ProgramFolderTest, OverrideBeatsEnvironmentBeatsExecutableFolder) {
    ScratchDir a, b;
    // This path does not exist yet, so the test can check that ProgramFolder creates the folder
    // the variable names.
    const std::string envDir = b.file("from-env");
    {
        // The value ends in a slash, and the expected result has none, so ProgramFolder strips the
        // trailing slash.
        ScopedEnv env("CURVALON_PROGRAM_DIR", envDir + "/");
        EXPECT_EQ(ProgramFolder(), envDir);
        EXPECT_TRUE(fs::is_directory(envDir)) << "the folder named by the variable is created";

        // The override also ends in a slash and comes back without it, and it takes precedence
        // over the variable still set in this scope.
        SetProgramFolderOverride(a.path().string() + "/");
        EXPECT_EQ(ProgramFolder(), a.path().string());
        // ProgramFilePath joins a name to whichever folder ProgramFolder currently gives, so it
        // follows the override too.
        EXPECT_EQ(ProgramFilePath("Equation.txt"), a.file("Equation.txt"));

        // An empty override removes the override, and the environment variable applies again.
        SetProgramFolderOverride("");
        EXPECT_EQ(ProgramFolder(), envDir);
    }
    std::string unset;
    {
        ScopedEnv env("CURVALON_PROGRAM_DIR", std::nullopt);
        // This is the executable-based fallback with the variable unset, and it is kept as the
        // reference for the empty-variable case below.
        unset = ProgramFolder();
    }
    EXPECT_NE(unset, envDir);
    {
        ScopedEnv env("CURVALON_PROGRAM_DIR", std::string());
        EXPECT_EQ(ProgramFolder(), unset) << "an empty variable counts as unset";
    }
}

TEST_F(ProgramFolderTest, ExecutableIsTheRunningTestBinary) {
    const std::string exe = ExecutablePath();
    ASSERT_FALSE(exe.empty());
    // The name must match this test binary's build target, so renaming that target breaks the
    // check.
    EXPECT_EQ(fs::path(exe).filename(), "core_support_tests");
    EXPECT_EQ(ExecutableFolder(), fs::path(exe).parent_path().string());
    EXPECT_TRUE(fs::exists(fs::path(ExecutableFolder()) / "core_support_tests"));
}

TEST_F(ProgramFolderTest, TheBuildTreeKeepsItsFilesBesideTheExecutable) {
    EXPECT_TRUE(IsPortableFolder(ExecutableFolder()))
        << "CMake writes the marker beside every executable it builds";
    ScratchDir dir;
    EXPECT_FALSE(IsPortableFolder(dir.path().string()));
    fs::create_directory(dir.path() / kPortableMarker);
    EXPECT_FALSE(IsPortableFolder(dir.path().string())) << "a folder of that name is no marker";
    // An empty folder name never counts as portable.
    EXPECT_FALSE(IsPortableFolder(""));
}

// Which folder steps 3 and 4 choose: beside the executable only with the marker and write access;
// an installed program (no marker) uses the user's folder even where it could write (root in
// /usr/bin).
TEST_F(ProgramFolderTest, ExecutableFolderOnlyForAPortableCopyThatCanWrite) {
    ScratchDir exeDir, home, xdg;
    // HOME and XDG_CONFIG_HOME point into scratch folders, so the user-folder fallback never
    // touches the real configuration.
    ScopedEnv h("HOME", home.path().string());
    ScopedEnv x("XDG_CONFIG_HOME", xdg.path().string());
    const std::string exe = exeDir.path().string();
    const struct {
        bool portable, writable, besideExe;
    } cases[] = {
        {true, true, true}, {true, false, false}, {false, true, false}, {false, false, false}};
    for (const auto& c : cases) {
        // The executable folder is passed with a trailing slash, and the comparison with exe shows
        // that the slash is dropped from the result.
        const std::string chosen = ChooseProgramFolder(exe + "/", c.portable, c.writable);
        EXPECT_EQ(chosen, c.besideExe ? exe : xdg.file("curvalon")) << c.portable << c.writable;
    }
    // None of the four choices creates anything in exeDir, not even in the portable case.
    EXPECT_TRUE(fs::is_empty(exeDir.path())) << "nothing is written beside an installed executable";
}

TEST_F(ProgramFolderTest, UserConfigFolderFollowsXdgConfigHome) {
    ScratchDir home, xdg;
    ScopedEnv h("HOME", home.path().string());
    {
        ScopedEnv x("XDG_CONFIG_HOME", xdg.path().string());
        // /usr/bin with no marker and no write access sends the choice to the user folder.
        const std::string chosen = ChooseProgramFolder("/usr/bin", false, false);
        EXPECT_EQ(chosen, xdg.file("curvalon"));
        EXPECT_TRUE(fs::is_directory(chosen)) << "created when missing";
        EXPECT_EQ(UserConfigFolder(), chosen);
    }
    // Unset, empty and relative values of XDG_CONFIG_HOME are all ignored, and the folder falls
    // back to HOME/.config/curvalon, which is created.
    for (std::optional<std::string> xdgValue : {std::optional<std::string>{},
                                                std::optional<std::string>{""},
                                                std::optional<std::string>{"relative/dir"}}) {
        ScopedEnv x("XDG_CONFIG_HOME", xdgValue);
        const std::string chosen = ChooseProgramFolder("/usr/bin", false, false);
        EXPECT_EQ(chosen, home.file(".config/curvalon")) << xdgValue.value_or("(unset)");
        EXPECT_TRUE(fs::is_directory(chosen));
    }
}

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    // Reads the file as raw bytes. A file that cannot be opened yields an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// An installed layout: PREFIX/bin and PREFIX/share/curvalon with the shipped defaults.
TEST_F(ProgramFolderTest, FirstStartOfAnInstalledProgramCopiesTheShippedDefaults) {
    ScratchDir prefix, xdg;
    ScopedEnv x("XDG_CONFIG_HOME", xdg.path().string());
    fs::create_directories(prefix.path() / "bin");
    fs::create_directories(prefix.path() / "share/curvalon");
    std::ofstream(prefix.file("share/curvalon/Default.gft")) << "[Title]\nshipped look\n";
    std::ofstream(prefix.file("share/curvalon/Equation.txt")) << "shipped equations\n";
    const std::string bin = prefix.file("bin");
    // SharedDataFolder maps PREFIX/bin to PREFIX/share/curvalon, with or without a trailing slash.
    EXPECT_EQ(SharedDataFolder(bin), prefix.file("share/curvalon"));
    EXPECT_EQ(SharedDataFolder(bin + "/"), prefix.file("share/curvalon"));

    // The folder is writable but has no marker, so an installed program still uses the user
    // folder, and on this first start the shipped files are copied there.
    const std::string user = ChooseProgramFolder(bin, false, true);
    ASSERT_EQ(user, xdg.file("curvalon"));
    EXPECT_EQ(ReadFile(user + "/Default.gft"), "[Title]\nshipped look\n");
    EXPECT_EQ(ReadFile(user + "/Equation.txt"), "shipped equations\n");

    // The user's own files are never replaced by later starts.
    std::ofstream(user + "/Default.gft", std::ios::trunc) << "my look\n";
    fs::remove(user + "/Equation.txt");
    // Only the file missing from the user folder is copied, and the returned list names what was
    // copied; the edited Default.gft is left alone.
    EXPECT_EQ(CopyShippedDefaults(prefix.file("share/curvalon"), user),
              std::vector<std::string>{"Equation.txt"});
    // A later start runs the choice again and must keep the user's edited Default.gft.
    ChooseProgramFolder(bin, false, true);
    EXPECT_EQ(ReadFile(user + "/Default.gft"), "my look\n");
    EXPECT_EQ(ReadFile(user + "/Equation.txt"), "shipped equations\n");
    // Nothing is ever written into PREFIX/bin.
    EXPECT_TRUE(fs::is_empty(prefix.path() / "bin"));

    // A shipped file missing is simply not copied; without a share folder there is nothing to copy.
    fs::remove(prefix.file("share/curvalon/Equation.txt"));
    fs::remove(user + "/Equation.txt");
    // With the shipped Equation.txt gone, nothing is copied, even though the user folder also
    // lacks that file.
    EXPECT_TRUE(CopyShippedDefaults(prefix.file("share/curvalon"), user).empty());
    ScratchDir lone;
    // A folder with no share/curvalon beside it yields an empty string, and an empty source folder
    // copies nothing.
    EXPECT_EQ(SharedDataFolder(lone.path().string()), "");
    EXPECT_TRUE(CopyShippedDefaults("", user).empty());
}

TEST_F(ProgramFolderTest, WritabilityOfAFolder) {
    ScratchDir dir;
    // IsWritableFolder needs an existing directory with write access. Missing paths, the empty
    // path and regular files all give false.
    EXPECT_TRUE(IsWritableFolder(dir.path().string()));
    EXPECT_FALSE(IsWritableFolder(dir.file("missing")));
    EXPECT_FALSE(IsWritableFolder(""));
    std::ofstream(dir.file("plain.txt")) << "x";
    EXPECT_FALSE(IsWritableFolder(dir.file("plain.txt"))) << "a file is not a folder";
}

TEST_F(ProgramFolderTest, FolderWithoutWritePermissionIsNotWritable) {
    ScratchDir dir;
    // The scratch folder is private to its owner, so nobody needs search permission on it to reach
    // ro.
    testutil::LetOthersThrough(dir.path());
    fs::create_directory(dir.path() / "ro");
    ::chmod(dir.file("ro").c_str(), 0555);
    // The check runs unprivileged because root would find a 0555 folder writable anyway.
    EXPECT_TRUE(testutil::RunUnprivileged([&] { return !IsWritableFolder(dir.file("ro")); }));
    // The same user can write there once the bits allow it.
    ::chmod(dir.file("ro").c_str(), 0777);
    EXPECT_TRUE(testutil::RunUnprivileged([&] { return IsWritableFolder(dir.file("ro")); }));
}

}  // namespace
}  // namespace curvalon
