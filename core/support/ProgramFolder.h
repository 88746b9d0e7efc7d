#pragma once
// The program's folder: where Equation.txt, Default.gft and the program ini file live.
//
// Decided in this order, on every call:
//  1. a folder set by SetProgramFolderOverride (tests, or a front end's option);
//  2. the environment variable CURVALON_PROGRAM_DIR, when set and not empty;
//  3. the folder of the executable, when it holds the marker file "curvalon.portable" (a build
//     tree, where CMake writes it, or a copy of the program set up to keep its files beside
//     itself) and the program may write there;
//  4. otherwise the user's configuration folder, $XDG_CONFIG_HOME/curvalon (only an absolute
//     $XDG_CONFIG_HOME counts) or ~/.config/curvalon. An installed program always lands here,
//     even when it could write beside itself (as root in /usr/bin). The files the program ships
//     (Default.gft, Equation.txt in ../share/curvalon beside the executable) are copied into it
//     when it does not have them yet.
// The folder chosen in 2 and 4 is created when missing (creation failing is not an error here;
// writing a file there then reports it). Paths are returned without a trailing "/".
#include <string>
#include <vector>

namespace curvalon {

std::string ProgramFolder();

// The folder's path joined with a file name, e.g. ProgramFilePath("Equation.txt").
std::string ProgramFilePath(const std::string& fileName);

// An empty path removes the override.
void SetProgramFolderOverride(const std::string& path);

// The running executable's full path and folder (from /proc/self/exe); empty when unknown.
std::string ExecutablePath();
std::string ExecutableFolder();

// $XDG_CONFIG_HOME/curvalon or ~/.config/curvalon, not created here.
std::string UserConfigFolder();

// True when files can be created in the folder (it exists, is a folder and is writable).
bool IsWritableFolder(const std::string& path);

// The name of the marker file that makes an executable's folder the program folder.
inline constexpr const char* kPortableMarker = "curvalon.portable";

// True when the folder holds the marker file.
bool IsPortableFolder(const std::string& exeFolder);

// The files an installed program ships for the user's folder, by name.
const std::vector<std::string>& ShippedDefaultFiles();

// The program's shared files for an executable folder: exeFolder/../share/curvalon, normalised;
// empty when that folder does not exist.
std::string SharedDataFolder(const std::string& exeFolder);
// The same for the running executable.
std::string SharedDataFolder();

// Copies each of ShippedDefaultFiles() that is in sharedFolder and not yet in userFolder; a
// file already there is never replaced. Returns the names copied.
std::vector<std::string> CopyShippedDefaults(const std::string& sharedFolder,
                                             const std::string& userFolder);

// Steps 3 and 4 for a given executable folder: whether it holds the marker and whether it is
// writable. Step 4 copies the shipped defaults found beside exeFolder.
std::string ChooseProgramFolder(const std::string& exeFolder, bool portable,
                                bool exeFolderWritable);

}  // namespace curvalon
