#pragma once
// The program's version, from the project() line of the top CMakeLists.txt (written into a
// source file of the build when it is configured).

namespace curvalon {

extern const char* const kVersion;

}  // namespace curvalon
