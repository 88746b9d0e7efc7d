#include "support/ProgramFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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
    void SetUp() override { SetProgramFolderOverride(""); }
    void TearDown() override { SetProgramFolderOverride(""); }
};

TEST_F(ProgramFolderTest, OverrideBeatsEnvironmentBeatsExecutableFolder) {
    ScratchDir a, b;
    const std::string envDir = b.file("from-env");
    {
        ScopedEnv env("CURVALON_PROGRAM_DIR", envDir + "/");
        EXPECT_EQ(ProgramFolder(), envDir);
        EXPECT_TRUE(fs::is_directory(envDir)) << "the folder named by the variable is created";

        SetProgramFolderOverride(a.path().string() + "/");
        EXPECT_EQ(ProgramFolder(), a.path().string());
        EXPECT_EQ(ProgramFilePath("Equation.txt"), a.file("Equation.txt"));

        SetProgramFolderOverride("");
        EXPECT_EQ(ProgramFolder(), envDir);
    }
    std::string unset;
    {
        ScopedEnv env("CURVALON_PROGRAM_DIR", std::nullopt);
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
    EXPECT_EQ(fs::path(exe).filename(), "core_support_tests");
    EXPECT_EQ(ExecutableFolder(), fs::path(exe).parent_path().string());
    EXPECT_TRUE(fs::exists(fs::path(ExecutableFolder()) / "core_support_tests"));
}

TEST_F(ProgramFolderTest, WritableExecutableFolderIsUsed) {
    ScratchDir exeDir;
    EXPECT_EQ(ChooseProgramFolder(exeDir.path().string(), true), exeDir.path().string());
}

TEST_F(ProgramFolderTest, ReadOnlyExecutableFolderFallsBackToXdgConfig) {
    ScratchDir home, xdg;
    ScopedEnv h("HOME", home.path().string());
    {
        ScopedEnv x("XDG_CONFIG_HOME", xdg.path().string());
        const std::string chosen = ChooseProgramFolder("/usr/bin", false);
        EXPECT_EQ(chosen, xdg.file("curvalon"));
        EXPECT_TRUE(fs::is_directory(chosen)) << "created when missing";
        EXPECT_EQ(UserConfigFolder(), chosen);
    }
    for (std::optional<std::string> xdgValue : {std::optional<std::string>{},
                                                std::optional<std::string>{""},
                                                std::optional<std::string>{"relative/dir"}}) {
        ScopedEnv x("XDG_CONFIG_HOME", xdgValue);
        const std::string chosen = ChooseProgramFolder("/usr/bin", false);
        EXPECT_EQ(chosen, home.file(".config/curvalon")) << xdgValue.value_or("(unset)");
        EXPECT_TRUE(fs::is_directory(chosen));
    }
}

TEST_F(ProgramFolderTest, WritabilityOfAFolder) {
    ScratchDir dir;
    EXPECT_TRUE(IsWritableFolder(dir.path().string()));
    EXPECT_FALSE(IsWritableFolder(dir.file("missing")));
    EXPECT_FALSE(IsWritableFolder(""));
    std::ofstream(dir.file("plain.txt")) << "x";
    EXPECT_FALSE(IsWritableFolder(dir.file("plain.txt"))) << "a file is not a folder";
}

TEST_F(ProgramFolderTest, FolderWithoutWritePermissionIsNotWritable) {
    if (::geteuid() == 0) GTEST_SKIP() << "permission bits do not bind the superuser";
    ScratchDir dir;
    fs::create_directory(dir.path() / "ro");
    ::chmod(dir.file("ro").c_str(), 0555);
    EXPECT_FALSE(IsWritableFolder(dir.file("ro")));
}

}  // namespace
}  // namespace curvalon
