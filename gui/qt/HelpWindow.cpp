#include "qt/HelpWindow.h"

#include <QAction>
#include <QDialog>
#include <QFile>
#include <QTextBrowser>
#include <QToolBar>
#include <QUrl>

#include "qt/GuiTexts.h"

// The help pages are compiled into the program's library; a static library has to ask for them.
static void InitHelpResources() { Q_INIT_RESOURCE(help); }

namespace curvalon {

namespace {
const char* const kContents = "index";
}

HelpWindow::HelpWindow(QWidget* parent) : QMainWindow(parent) {
  InitHelpResources();
  setObjectName(QStringLiteral("HelpWindow"));
  setWindowTitle(QString::fromUtf8(gui_text::kHelpWindowTitle));
  browser_ = new QTextBrowser;
  browser_->setObjectName(QStringLiteral("HelpBrowser"));
  browser_->setOpenLinks(true);
  browser_->setOpenExternalLinks(false);
  browser_->setSearchPaths({QStringLiteral(":/help")});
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
  return QUrl(QStringLiteral("qrc:/help/%1.html").arg(topic));
}

bool HelpWindow::hasTopic(const QString& topic) {
  InitHelpResources();
  return QFile::exists(QStringLiteral(":/help/%1.html").arg(topic));
}

void HelpWindow::showTopic(const QString& topic) {
  const QString t = hasTopic(topic) ? topic : QString::fromLatin1(kContents);
  browser_->setSource(topicUrl(t));
  show();
  raise();
  activateWindow();
}

void HelpWindow::showContents() { showTopic(QString::fromLatin1(kContents)); }

void KeepHelpUsable(QDialog* dialog) { dialog->setWindowModality(Qt::WindowModal); }

}  // namespace curvalon
