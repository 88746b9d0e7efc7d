/*
 * Shows the help pages in a QTextBrowser window. HelpFolder picks the page folder once; topicUrl
 * and hasTopic build a topic's page path from it; showTopic loads that page, or the contents page
 * for an unknown topic, then brings the window to the front. Every HTML page passes through
 * HelpBrowser, which puts the program's version into pages that contain @VERSION@.
 */
#include "qt/HelpWindow.h"

#include <QAction>
#include <QDialog>
#include <QFile>
#include <QTextBrowser>
#include <QToolBar>
#include <QUrl>

#include "qt/GuiTexts.h"
#include "support/ProgramFolder.h"
#include "support/Version.h"

// The help pages are compiled into the program's library; a static library has to ask for them.
static void InitHelpResources() { Q_INIT_RESOURCE(help); }

namespace curvalon {

namespace {
const char* const kContents = "index";

// The pages installed with the program (share/curvalon/help beside its bin folder) when they are
// there, otherwise the copy compiled into the program.
QString HelpFolder() {
  // The folder is chosen on the first call and kept for the program's life, so a page folder
  // installed later is not seen. An empty SharedDataFolder result, or a folder without index.html,
  // leads to the compiled copy at :/help.
  static const QString folder = [] {
    const std::string shared = SharedDataFolder();
    const QString dir = QString::fromStdString(shared) + QStringLiteral("/help");
    if (!shared.empty() && QFile::exists(dir + QStringLiteral("/index.html"))) return dir;
    return QStringLiteral(":/help");
  }();
  return folder;
}

// A browser that fills in the program's version where a page asks for it.
class HelpBrowser : public QTextBrowser {
public:
  QVariant loadResource(int type, const QUrl& name) override {
    QVariant v = QTextBrowser::loadResource(type, name);
    // Only HTML pages that arrive as bytes are rewritten; images and other resources pass through
    // unchanged. QByteArray::replace replaces every occurrence of @VERSION@.
    if (type == QTextDocument::HtmlResource && v.typeId() == QMetaType::QByteArray) {
      QByteArray page = v.toByteArray();
      if (page.contains("@VERSION@")) return page.replace("@VERSION@", kVersion);
    }
    return v;
  }
};
}  // namespace

HelpWindow::HelpWindow(QWidget* parent) : QMainWindow(parent) {
  InitHelpResources();
  setObjectName(QStringLiteral("HelpWindow"));
  setWindowTitle(QString::fromUtf8(gui_text::kHelpWindowTitle));
  browser_ = new HelpBrowser;
  browser_->setObjectName(QStringLiteral("HelpBrowser"));
  // Links open inside this window; with external links off, an http link is not handed to the
  // desktop's browser.
  browser_->setOpenLinks(true);
  browser_->setOpenExternalLinks(false);
  browser_->setSearchPaths({HelpFolder()});
  setCentralWidget(browser_);
  QToolBar* bar = addToolBar(QStringLiteral("Help"));
  bar->setMovable(false);
  QAction* back = bar->addAction(QString::fromUtf8("戻る"));
  QAction* forward = bar->addAction(QString::fromUtf8("進む"));
  QAction* contents = bar->addAction(QString::fromUtf8("目次"));
  connect(back, &QAction::triggered, browser_, &QTextBrowser::backward);
  connect(forward, &QAction::triggered, browser_, &QTextBrowser::forward);
  connect(contents, &QAction::triggered, this, &HelpWindow::showContents);
  connect(browser_, &QTextBrowser::backwardAvailable, back, &QAction::setEnabled);
  connect(browser_, &QTextBrowser::forwardAvailable, forward, &QAction::setEnabled);
  resize(760, 620);
}

QUrl HelpWindow::topicUrl(const QString& topic) {
  const QString file = QStringLiteral("%1/%2.html").arg(HelpFolder(), topic);
  // A resource path such as ":/help/index.html" becomes "qrc:/help/index.html", and a folder on
  // disk becomes a file URL.
  return file.startsWith(QLatin1Char(':')) ? QUrl(QStringLiteral("qrc") + file)
                                           : QUrl::fromLocalFile(file);
}

bool HelpWindow::hasTopic(const QString& topic) {
  // Resources are registered here too because hasTopic is static and can run before any window
  // exists.
  InitHelpResources();
  return QFile::exists(QStringLiteral("%1/%2.html").arg(HelpFolder(), topic));
}

void HelpWindow::showTopic(const QString& topic) {
  const QString t = hasTopic(topic) ? topic : QString::fromLatin1(kContents);
  browser_->setSource(topicUrl(t));
  // Showing, raising and activating bring back a window that is hidden or covered by others.
  show();
  raise();
  activateWindow();
}

void HelpWindow::showContents() { showTopic(QString::fromLatin1(kContents)); }

void KeepHelpUsable(QDialog* dialog) { dialog->setWindowModality(Qt::WindowModal); }

}  // namespace curvalon
