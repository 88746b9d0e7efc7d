#pragma once
// The graph format file (.gft): the look of the scatter chart kept apart from any analysis —
// the chart title font, the fonts, colours and ticks of every axis and the symbols or line of
// every series. "Default.gft" in the program folder carries the look from one run to the next.
//
// Ini-style, written and read key by key through TIniFile (UTF-8 written; UTF-8 and Shift_JIS
// read). The five axis sections are named, in file order, LeftAxis, RightAxis, TopAxis,
// BottomAxis and DepthAxis, and hold the bottom, top, left, right and depth axis: the names
// have never matched the axes, and files written so read back the same way.
#include <string>

#include "chartlook/ChartLook.h"

namespace curvalon {

// Section names of the five axes, indexed by TGraphAxisId.
const char* GraphAxisSection(TGraphAxisId axis);

// Writes every section into the file at path; other keys of an existing file stay. False with
// a message in *error when the file cannot be written (the previous file is then untouched).
bool WriteGraphFormat(const std::string& path, const TGraphFormat& look, std::string* error = nullptr);

// Applies every key found to look, in file order; a missing key (or a missing file) leaves that
// part of look as it was, and so does a value out of its range. False with a message in *error
// only when a file is there but cannot be read.
bool ReadGraphFormat(const std::string& path, TGraphFormat& look, std::string* error = nullptr);
// The same from the file's text.
bool ReadGraphFormatText(std::string_view text, TGraphFormat& look, std::string* error = nullptr);

// The name a graph format command uses: the chosen name with the extension ".gft".
std::string WithGraphFormatExtension(const std::string& path);

// "Default.gft" in the program folder.
std::string DefaultGraphFormatPath();

}  // namespace curvalon
