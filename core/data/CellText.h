#pragma once
// Small text helpers of the data subsystem: numbers in cells, fields of a line, combined file
// names, file kinds.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace curvalon {

enum TFileKind { fkXLS = 0, fkCSV = 1, fkSDF = 2, fkTSD = 3 };
enum TDataSource { dsFile = 0, dsTable = 1 };

// The number a cell holds: decimal with "." as the mark, an optional sign and exponent, spaces
// around it allowed; nothing else (no "INF", "NAN", hex, thousands separators). A value beyond
// the range of a double, of either sign, is no number; one too small for it is 0.
std::optional<double> ParseCellNumber(std::string_view text);

// Fields 1 .. maxField of a line with the given separator, read in one pass with exactly the
// rules of GetSepStr (no quoting, every double quote dropped, missing fields empty). fields[0]
// is left alone; fields is grown to maxField + 1 when shorter. Returns the line's field count.
std::size_t SplitFieldsInto(std::string_view line, char sep, std::size_t maxField,
                            std::vector<std::string>& fields);

// Number of fields of a line: 1 + the number of separators.
std::size_t CountFields(std::string_view line, char sep);

// Combined file name: a path, then "/Sheet:" and a sheet name or "/Burst:" and a burst number.
struct TSplitName {
    std::string file;
    std::string part;
};
TSplitName SplitCombinedFileName(std::string_view combined);
// The tag follows the file's extension: "/Sheet:" for .xls/.xlsx, "/Burst:" for .sdf/.tsd,
// none otherwise (the part is then dropped).
std::string JoinCombinedFileName(std::string_view file, std::string_view part);

// Kind from the extension (any case); nullopt for another extension.
std::optional<TFileKind> FileKindOf(std::string_view path);

// The extension of a path in upper case, with its dot (".CSV"), or empty.
std::string UpperExtension(std::string_view path);
// The file name without its folder ("/" or "\\" separated).
std::string FileNameOnly(std::string_view path);
// The path with its extension replaced by ".csv" (or ".csv" appended).
std::string WithCsvExtension(std::string_view path);

// ASCII upper case; other bytes unchanged.
std::string UpperAscii(std::string_view s);
// Spaces, tabs and control characters trimmed at both ends.
std::string_view TrimView(std::string_view s);

}  // namespace curvalon
