// Opens a results folder in a ResultsWindow, offscreen, and reports what a person waits
// for: the first paint of the window, switching to each pile, stepping row by row in the
// compare panel, and the program's peak memory (DuckDB inside it included).
//
//   desktop_results_bench FOLDER [STEPS]
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTableView>
#include <algorithm>
#include <cstdio>

#include "comparepanel.h"
#include "duckdb_layer.h"
#include "gridview.h"
#include "resultswindow.h"

namespace {

// Runs the event loop until `widget` has painted once more.
class PaintWatch : public QObject {
  public:
    explicit PaintWatch(QWidget* widget) : widget_(widget) { widget->installEventFilter(this); }
    void wait() {
        painted_ = false;
        widget_->update();
        while (!painted_) QApplication::processEvents(QEventLoop::AllEvents, 5);
    }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted_ = true;
        return false;
    }

  private:
    QWidget* widget_;
    bool painted_ = false;
};

double ms(const QElapsedTimer& clock) {
    return clock.nsecsElapsed() / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: desktop_results_bench FOLDER [STEPS]\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int steps = argc > 2 ? std::atoi(argv[2]) : 3000;
    duck::Connection db = duck::open();

    QElapsedTimer clock;
    clock.start();
    ResultsWindow window(db, folder);
    if (!window.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(window.error()));
        return 1;
    }
    window.resize(1240, 800);
    PaintWatch paint(&window);
    window.show();
    paint.wait();
    std::printf("first paint                 %8.1f ms\n", ms(clock));

    auto* tabs = window.findChild<QTabWidget*>("piles");
    int largest = -1;
    for (int i = 0; i < window.piles().size(); ++i) {
        const ResultsWindow::Pile& pile = window.piles()[i];
        if (i == tabs->currentIndex()) continue;
        clock.restart();
        tabs->setCurrentIndex(i);
        paint.wait();
        std::printf("switch to %-17s %8.1f ms  (%lld rows)\n", qPrintable(pile.key), ms(clock),
                    static_cast<long long>(pile.count));
        if (pile.view && (largest < 0 || pile.count > window.piles()[largest].count)) largest = i;
    }

    if (largest >= 0) {
        tabs->setCurrentIndex(largest);
        paint.wait();
        QList<double> took;
        for (int s = 0; s < steps; ++s) {
            clock.restart();
            window.step(1);
            paint.wait();
            took.append(ms(clock));
        }
        // Step s shows row s; every 512th row is on a page the model has not read yet.
        QList<double> sorted = took;
        std::sort(sorted.begin(), sorted.end());
        double total = 0, pageSteps = 0;
        int pages = 0;
        for (int s = 0; s < took.size(); ++s) {
            total += took[s];
            if (s > 0 && s % 512 == 0) {
                pageSteps = std::max(pageSteps, took[s]);
                ++pages;
            }
        }
        std::printf(
            "step in %-19s %8.2f ms a row on average, median %.1f, 99th percentile %.1f, "
            "at most %.1f ms (%d rows; the %d steps onto a new page at most %.1f ms)\n",
            qPrintable(window.piles()[largest].key), total / steps, sorted[steps / 2],
            sorted[steps * 99 / 100], sorted.last(), steps, pages, pageSteps);
    }

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory                 %8ld MB\n", usage.ru_maxrss / 1024);
    return 0;
}
