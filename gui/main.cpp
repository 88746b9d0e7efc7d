// The desktop program: one main window.
#include <QApplication>
#include <QScreen>

#include "GuiTexts.h"
#include "MainWindow.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Curvalon"));
  QApplication::setApplicationDisplayName(QString::fromUtf8(curvalon::gui_text::kAppTitle));

  curvalon::MainWindow window;
  // An optional first argument names a settings file; it is accepted here and read once the
  // settings file support is in place.
  const QSize preferred(1280, 800);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    window.resize(preferred.boundedTo(screen->availableGeometry().size()));
  else
    window.resize(preferred);
  window.show();
  return app.exec();
}
