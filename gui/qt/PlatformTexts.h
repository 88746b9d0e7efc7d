#pragma once
// The platform's own dialogs (file dialogs, standard buttons) in Japanese like the rest of the
// program, when the system has their translations.
class QTranslator;

namespace curvalon {

// Loads and installs the translations; nullptr when the system has none. The caller keeps the
// translator (and may remove it again).
QTranslator* InstallPlatformTexts();

}  // namespace curvalon
