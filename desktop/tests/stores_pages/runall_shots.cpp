// Renders the run-all dialog for the screenshot script: once while a batch runs (with
// the busy dialog over it) and once after, as the whole virtual screen.
//
//   desktop_runall_shots INPUT_FOLDER DURING.png AFTER.png
#include <QApplication>
#include <QFrame>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include "engine.h"
#include "runalldialog.h"
#include "theme.h"
#include "translations.h"

namespace {

int cardCount(const RunAllDialog& dialog) {
    int count = 0;
    for (QFrame* frame : dialog.findChildren<QFrame*>(QStringLiteral("panel")))
        if (frame->property("status").isValid()) ++count;
    return count;
}

void grabScreen(const QString& path) {
    QGuiApplication::primaryScreen()->grabWindow(0).save(path);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 4) return 2;
    QCoreApplication::setApplicationName(QStringLiteral("quorvel"));
    QCoreApplication::setOrganizationName(QStringLiteral("quorvel"));
    engine::setDeveloperBuild(true);
    engine::installTranslations(app);
    engine::setInterfaceLanguage(engine::uiLanguage());
    theme::init(app);

    RunAllDialog dialog;
    dialog.resize(760, 640);
    dialog.move(40, 40);
    dialog.setFolder(QString::fromLocal8Bit(argv[1]));
    dialog.show();
    const QString during = QString::fromLocal8Bit(argv[2]);
    const QString after = QString::fromLocal8Bit(argv[3]);
    bool grabbed = false;
    QTimer poll;
    // The busy dialog shows after 400 ms; the picture is taken once it has, with cards in.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const bool busyShown = [&] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (widget->objectName() == QLatin1String("busyDialog") && widget->isVisible())
                    return true;
            return false;
        }();
        if (!grabbed && busyShown && cardCount(dialog) >= 2) {
            grabbed = true;
            QTimer::singleShot(150, [during] { grabScreen(during); });
        }
    });
    poll.start(20);
    QTimer::singleShot(300, [&] {
        dialog.runAll();
        poll.stop();
        QTimer::singleShot(400, [&] {
            grabScreen(after);
            app.quit();
        });
    });
    app.exec();
    return grabbed ? 0 : 1;
}
