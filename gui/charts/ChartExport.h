#pragma once
// curvalon --export-chart OUT.svg|pdf|png|bmp SETTINGS.crft [--graph-format LOOK.gft]
// [--size WIDTHxHEIGHT]: the settings file is taken up as at start-up, its analysis run, the
// graph format file applied when given, and the scatter chart with its fitted line written as
// the window draws it — without a window. Messages go to standard error; exit status 0 when
// the image was written, 1 when the input was rejected or the analysis failed, 2 for a usage
// error. On failure no output file is left behind (a file already there stays as it was).
#include <QStringList>

namespace curvalon {

inline constexpr const char* kExportChartOption = "--export-chart";

// args: the program's arguments after its own name.
int RunChartExport(const QStringList& args);

}  // namespace curvalon
