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
    for (QTabWidget* tabs : window->findChildren<QTabWidget*>(QStringLiteral("piles")))
        tabs->setCurrentIndex(tab);
}

// The search box is the one whose placeholder starts with "Search", in English or in the
// language in use, so that screenshots in every language can show a search.
void typeSearch(MainWindow* window, const QString& search) {
    const QString english = QStringLiteral("Search");
    const QString translated = QCoreApplication::translate("GridView", "Search all columns…");
    for (QLineEdit* edit : window->findChildren<QLineEdit*>()) {
        const QString placeholder = edit->placeholderText();
        if (edit->isVisible() && (placeholder.startsWith(english) ||
                                  (!translated.startsWith(english) && placeholder == translated))) {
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
