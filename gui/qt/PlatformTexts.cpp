/*
 * Installs Qt's own Japanese translations, owned by the application object, so that Qt's dialogs
 * and standard buttons match the program's texts.
 */
#include "qt/PlatformTexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace curvalon {

QTranslator* InstallPlatformTexts() {
  auto* translator = new QTranslator(QCoreApplication::instance());
  // Looks for the qtbase Japanese files in Qt's translations folder; when none loads, the
  // translator is deleted and nullptr is returned.
  if (!translator->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return nullptr;
  }
  QCoreApplication::installTranslator(translator);
  return translator;
}

}  // namespace curvalon
