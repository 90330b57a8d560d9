// Not a test: renders the program's main window with a results folder open, one row of a
// pile chosen so that the compare panel shows it, and saves the picture. The program's
// own screenshot mode picks a pile and a search but never a row.
//
//   results_compare_shot FOLDER PNG PILE_INDEX ROW
#include <QApplication>
#include <QTimer>

#include "ducktablemodel.h"
#include "gridview.h"
#include "mainwindow.h"
#include "resultswindow.h"
#include "theme.h"
#include "translations.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 5) return 2;
    engine::installTranslations(app);
    theme::init(app);
    DuckTableModel::setDataFont(theme::dataFont());
    DuckTableModel::setPileTint([](const QString& pile) { return theme::pileTint(pile); });
    GridView::setSearchIconMaker(
        [] { return theme::icon(QStringLiteral("search"), theme::color(theme::Muted), 16, 2); });
    MainWindow window;
    window.show();
    window.openResults(QString::fromLocal8Bit(argv[1]));
    const QString png = QString::fromLocal8Bit(argv[2]);
    const int pile = std::atoi(argv[3]);
    const int row = std::atoi(argv[4]);
    QTimer::singleShot(1000, &window, [&] {
        auto* results = window.findChild<ResultsWindow*>();
        if (!results) QApplication::exit(1);
        results->findChild<QTabWidget*>("piles")->setCurrentIndex(pile);
        for (int r = 0; r <= row; ++r) results->step(1);
        QTimer::singleShot(600, &window,
                           [&] { QApplication::exit(window.grab().save(png) ? 0 : 1); });
    });
    return app.exec();
}
