#pragma once
// Field access on one line of comma- or tab-separated text. There is no quoting: a separator
// inside double quotes still separates, and every double-quote character is dropped from the
// field that is returned.
#include <string>
#include <string_view>

namespace curvalon {

// Field id (from 1) of a line whose fields are separated by sep; empty when the line has fewer
// fields (or id < 1).
std::string GetSepStr(std::string_view line, int id, char sep);
// Field id (from 1) of a comma-separated line.
std::string GetCSVStr(std::string_view line, int id);
// Field id (from 1) of a tab-separated line.
std::string GetTabStr(std::string_view line, int id);

}  // namespace curvalon
