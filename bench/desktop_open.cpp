// How fast the desktop shows a file: the whole program's start-up, from the moment the
// script launched it (BENCH_T0_NS, nanoseconds of the realtime clock) to the first
// painted window or the first painted rows of a file page, and the peak memory once the
// file is open and sorted.
//
//   bench_desktop_open window            first_window_ms=...
//   bench_desktop_open open FILE         first_rows_ms=... reopen_ms=... sort_text_ms=...
//                                        sort_amount_ms=... peak_rss_mb=...
// The second open of the unchanged file happens in the same process, as a person opening
// it again would: a new process that finds no other instance sweeps the cache first.
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTableView>
#include <QTimer>
#include <cstdio>
#include <ctime>

#include "cache.h"
#include "ducktablemodel.h"
#include "engine.h"
#include "gridview.h"
#include "mainwindow.h"
#include "theme.h"
#include "translations.h"

namespace {

double sinceLaunchMs() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const double t0 = qEnvironmentVariable("BENCH_T0_NS").toDouble();
    return (double(now.tv_sec) * 1e9 + double(now.tv_nsec) - t0) / 1e6;
}

// Quits the loop at the first paint of `watched` that satisfies `ready`.
class FirstPaint : public QObject {
  public:
    FirstPaint(QWidget* watched, std::function<bool()> ready) : ready_(std::move(ready)) {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !done && ready_()) {
            done = true;
            atMs = sinceLaunchMs();
            QTimer::singleShot(0, qApp, [] { QApplication::exit(0); });
        }
        return false;
    }
    bool done = false;
    double atMs = 0;

  private:
    std::function<bool()> ready_;
};

double timeSort(DuckTableModel* model, int column) {
    QElapsedTimer clock;
    clock.start();
    model->sort(column, Qt::AscendingOrder);
    model->data(model->index(0, 0));
    return double(clock.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    engine::setDeveloperBuild(true);
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorvel"));
    QCoreApplication::setOrganizationName(QStringLiteral("quorvel"));
    engine::installTranslations(app);
    engine::setInterfaceLanguage(engine::uiLanguage());
    theme::init(app);
    DuckTableModel::setDataFont(theme::dataFont());
    const QStringList args = QCoreApplication::arguments();
    const bool open = args.value(1) == QLatin1String("open");

    MainWindow window;
    std::unique_ptr<FirstPaint> watch;
    if (!open) watch = std::make_unique<FirstPaint>(&window, [] { return true; });
    window.show();
    if (open) {
        window.openFiles({args.value(2)});
        auto* table = window.findChild<GridView*>()->table();
        watch = std::make_unique<FirstPaint>(table->viewport(),
                                             [table] { return table->model()->rowCount() > 0; });
        table->viewport()->update();
    }
    QTimer::singleShot(60000, &app, [] { QApplication::exit(1); });
    if (app.exec() != 0 || !watch->done) {
        std::fprintf(stderr, "bench_desktop_open: nothing was painted within a minute\n");
        return 1;
    }
    if (!open) {
        std::printf("first_window_ms=%.0f\n", watch->atMs);
        return 0;
    }
    // Peak memory with the one file open and sorted, before a second page adds its own view.
    DuckTableModel* model = window.findChild<GridView*>()->model();
    const double sortText = timeSort(model, 2);    // Customer
    const double sortAmount = timeSort(model, 5);  // Amount
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);

    // The second open reuses the copy: from the call to the new page's first rows.
    const double reopenStart = sinceLaunchMs();
    window.openFile(args.value(2));
    QList<GridView*> grids = window.findChildren<GridView*>();
    auto* second = grids.last()->table();
    FirstPaint again(second->viewport(), [second] { return second->model()->rowCount() > 0; });
    second->viewport()->update();
    app.exec();
    const double reopen = again.atMs - reopenStart;

    std::printf(
        "first_rows_ms=%.0f reopen_ms=%.0f sort_text_ms=%.0f sort_amount_ms=%.0f "
        "peak_rss_mb=%.0f\n",
        watch->atMs, reopen, sortText, sortAmount, double(usage.ru_maxrss) / 1024.0);
    engine::releaseInstance();
    return 0;
}
