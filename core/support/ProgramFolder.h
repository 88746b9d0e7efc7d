#pragma once
// The program's folder: where Equation.txt, Default.gft and the program ini file live.
//
// Decided in this order, on every call:
//  1. a folder set by SetProgramFolderOverride (tests, or a front end's option);
//  2. the environment variable CURVALON_PROGRAM_DIR, when set and not empty;
//  3. the folder of the executable, when the program may write there;
//  4. otherwise the user's configuration folder, $XDG_CONFIG_HOME/curvalon (only an absolute
//     $XDG_CONFIG_HOME counts) or ~/.config/curvalon.
// The folder chosen in 2 and 4 is created when missing (creation failing is not an error here;
// writing a file there then reports it). Paths are returned without a trailing "/".
#include <string>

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

// Steps 3 and 4 for a given executable folder and whether it is writable.
std::string ChooseProgramFolder(const std::string& exeFolder, bool exeFolderWritable);

}  // namespace curvalon
