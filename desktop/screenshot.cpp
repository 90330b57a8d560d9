#include "screenshot.h"

#include <QApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QTabWidget>
#include <QTimer>

#include "mainwindow.h"

namespace engine {
namespace {

void selectResultsTab(MainWindow* window, int tab) {
    for (QTabWidget* tabs : window->findChildren<QTabWidget*>()) {
        QWidget* parent = tabs->parentWidget();
        if (parent &&
            QLatin1String(parent->metaObject()->className()) == QLatin1String("ResultsWindow"))
            tabs->setCurrentIndex(tab);
    }
}

void typeSearch(MainWindow* window, const QString& search) {
    for (QLineEdit* edit : window->findChildren<QLineEdit*>()) {
        if (edit->isVisible() && edit->placeholderText().startsWith(QLatin1String("Search"))) {
            edit->setText(search);
            return;
        }
    }
}

}  // namespace

void startScreenshot(MainWindow* window, const QString& path, int tab, const QString& search) {
    QPointer<MainWindow> guarded(window);
    QTimer::singleShot(1500, window, [guarded, path, tab, search] {
        selectResultsTab(guarded, tab);
        if (!search.isEmpty()) typeSearch(guarded, search);
        QTimer::singleShot(600, guarded, [guarded, path] {
            guarded->grab().save(path);
            QApplication::quit();
        });
    });
}

}  // namespace engine
