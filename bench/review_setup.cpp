// How fast two dropped files become a match card: the main window is shown, two files
// are dropped on its start page as a file manager would drop them, and the clock stops
// when the match card has been painted. Each run starts with an empty cache folder, so
// both cleaned copies are made.
//
//   bench_review_setup LEFT RIGHT        card_ms=...
#include <QApplication>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <cstdio>

#include "cache.h"
#include "engine.h"
#include "mainwindow.h"
#include "matchcard.h"
#include "theme.h"
#include "welcomepage.h"

namespace {

// Stops the clock at the first paint of the card after the drop.
class CardPainted : public QObject {
  public:
    QElapsedTimer* clock = nullptr;
    double atMs = -1;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && atMs < 0 && clock->isValid()) {
            atMs = clock->nsecsElapsed() / 1e6;
            QTimer::singleShot(0, qApp, [] { QApplication::exit(0); });
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

int main(int argc, char** argv) {
    engine::setDeveloperBuild(true);
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorvel"));
    QCoreApplication::setOrganizationName(QStringLiteral("quorvel"));
    theme::init(app);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: bench_review_setup LEFT RIGHT\n");
        return 2;
    }
    MainWindow window;
    window.resize(1280, 860);
    window.show();
    QElapsedTimer clock;
    CardPainted painted;
    painted.clock = &clock;
    QTimer::singleShot(300, &window, [&] {
        auto* page = window.findChild<WelcomePage*>();
        MatchCard* card = window.findChild<MatchCard*>();
        card->installEventFilter(&painted);
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(args[1]), QUrl::fromLocalFile(args[2])});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(page, &enter);
        clock.start();
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(page, &drop);
        if (!window.findChild<MatchCard*>()->isVisible()) {
            QStringList texts;
            for (QLabel* label : window.findChildren<QLabel*>(QStringLiteral("error")))
                texts << label->text();
            std::fprintf(stderr, "bench_review_setup: no match card after the drop: %s\n",
                         qPrintable(texts.join(QLatin1Char(' '))));
            QApplication::exit(1);
        }
    });
    QTimer::singleShot(120000, &app, [] { QApplication::exit(1); });
    const int code = app.exec();
    engine::releaseInstance();
    if (code != 0 || painted.atMs < 0) return 1;
    std::printf("card_ms=%.0f\n", painted.atMs);
    return 0;
}
