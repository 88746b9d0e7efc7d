// The desktop program: one main window.
#include <QApplication>
#include <QFileInfo>
#include <QScreen>
#include <QTimer>

#include <cstring>

#include "charts/ChartExport.h"
#include "qt/GuiTexts.h"
#include "qt/PlatformTexts.h"
#include "qt/QtPrompter.h"
#include "window/MainWindow.h"

int main(int argc, char* argv[]) {
  bool exportChart = false;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], curvalon::kExportChartOption) == 0) exportChart = true;
  // A chart export shows no window; without a display it draws offscreen.
  if (exportChart && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (exportChart) return curvalon::RunChartExport(QCoreApplication::arguments().mid(1));
  QApplication::setApplicationName(QStringLiteral("Curvalon"));
  QApplication::setApplicationDisplayName(QString::fromUtf8(curvalon::gui_text::kAppTitle));
  curvalon::InstallPlatformTexts();

  curvalon::MainWindow window;
  curvalon::QtPrompter prompter(&window);
  curvalon::ScopedPrompter scope(prompter);
  const QSize preferred(1280, 800);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    window.resize(preferred.boundedTo(screen->availableGeometry().size()));
  else
    window.resize(preferred);
  window.show();
  // An optional first argument names a settings file (.crft, .rft) to read at start; a settings
  // file that cannot be read closes the window. Any other file is opened as a data source.
  const QStringList args = QCoreApplication::arguments();
  if (args.size() > 1) {
    const QString path = QFileInfo(args.at(1)).absoluteFilePath();
    const QString ext = QFileInfo(path).suffix().toLower();
    QTimer::singleShot(0, &window, [&window, path, ext] {
      if (ext == QLatin1String("crft") || ext == QLatin1String("rft")) {
        if (!window.openStartupSettingsFile(path)) window.close();
      } else {
        window.openDataSource(path);
      }
    });
  }
  return app.exec();
}
