#pragma once
// Tool bar pictures, drawn in code so the program carries no image files.
#include <QIcon>

namespace curvalon {

enum TToolIcon {
  tiOpenData,
  tiReadSettings,
  tiMasking,
  tiMakeData,
  tiOpenSettings,
  tiSaveSettingsNew,
  tiSaveSettingsOver,
  tiSymbols,
  tiRefresh,
  tiHelp,
  tiRun,
  tiStop,
};

QIcon MakeToolIcon(TToolIcon kind);

}  // namespace curvalon
