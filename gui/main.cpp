// The desktop program: one main window.
#include <QApplication>
#include <QFileInfo>
#include <QScreen>
#include <QTimer>

#include "GuiTexts.h"
#include "MainWindow.h"
#include "QtPrompter.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Curvalon"));
  QApplication::setApplicationDisplayName(QString::fromUtf8(curvalon::gui_text::kAppTitle));

  curvalon::MainWindow window;
  curvalon::QtPrompter prompter(&window);
  curvalon::ScopedPrompter scope(prompter);
  const QSize preferred(1280, 800);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    window.resize(preferred.boundedTo(screen->availableGeometry().size()));
  else
    window.resize(preferred);
  window.show();
  // An optional first argument names what to open at start: a data source for now; settings
  // files are read once their reader is in place.
  const QStringList args = QCoreApplication::arguments();
  if (args.size() > 1) {
    const QString path = args.at(1);
    QTimer::singleShot(0, &window, [&window, path] { window.openDataSource(QFileInfo(path).absoluteFilePath()); });
  }
  return app.exec();
}
