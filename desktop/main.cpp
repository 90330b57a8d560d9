// quorvel-desktop: the window, or with --selftest the headless check of an installed copy.
#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>
#include <cstring>

#include "cache.h"
#include "ducktablemodel.h"
#include "engine.h"
#include "fileopenfilter.h"
#include "gridview.h"
#include "mainwindow.h"
#include "reconciledialog.h"
#include "screenshot.h"
#include "selftest.h"
#include "theme.h"
#include "translations.h"

#ifdef QUORVEL_DEV_OVERRIDES
constexpr bool kDeveloperBuild = true;
#else
constexpr bool kDeveloperBuild = false;
#endif

namespace {

void nameApplication() {
    QCoreApplication::setApplicationName(QStringLiteral("quorvel"));
    QCoreApplication::setOrganizationName(QStringLiteral("quorvel"));
}

// Native Wayland first and X11 as the fallback, unless the person chose a platform.
void choosePlatform() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "wayland;xcb");
}

struct Options {
    QStringList files;
    QString results;
    QString screenshot;
    int tab = 0;
    QString search;
    int page = -1;
    QString form;
    bool screenshotGiven = false;
};

// Qt's parser answers --help and unknown options itself and ends the program, before any
// window exists.
Options parseCommandLine(const QApplication& app) {
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("files"),
                                 QApplication::translate("QObject", "Files to open"), QString());
    const QCommandLineOption results(QStringLiteral("results"),
                                     QApplication::translate("QObject", "Open a results folder"),
                                     QStringLiteral("dir"));
    const QCommandLineOption screenshot(
        QStringLiteral("screenshot"), QApplication::translate("QObject", "Render, save PNG, exit"),
        QStringLiteral("png"));
    const QCommandLineOption tab(
        QStringLiteral("tab"),
        QApplication::translate("QObject", "Results tab index for --screenshot"),
        QStringLiteral("n"));
    const QCommandLineOption search(
        QStringLiteral("search"),
        QApplication::translate("QObject", "Type into the search box for --screenshot"),
        QStringLiteral("text"));
    // Not for people: lets the screenshot script show a page that no file or folder leads to.
    QCommandLineOption page(QStringLiteral("page"),
                            QApplication::translate("QObject", "Page to show for --screenshot"),
                            QStringLiteral("n"));
    page.setFlags(QCommandLineOption::HiddenFromHelp);
    // Not for people either: the reconcile form's states that only typing would reach.
    QCommandLineOption form(
        QStringLiteral("form"),
        QApplication::translate("QObject", "State of the review form for --screenshot"),
        QStringLiteral("state"));
    form.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOptions({results, screenshot, tab, search, page, form});
    parser.process(app);
    Options options;
    options.files = parser.positionalArguments();
    options.results = parser.value(results);
    options.screenshotGiven = parser.isSet(screenshot);
    options.screenshot = parser.value(screenshot);
    options.tab = parser.value(tab).toInt(nullptr, 10);
    options.search = parser.value(search);
    bool pageGiven = false;
    options.page = parser.value(page).toInt(&pageGiven, 10);
    if (!pageGiven) options.page = -1;
    options.form = parser.value(form);
    return options;
}

// The data view takes its figures font, pile tints and search icon from the theme.
void lendThemeToDataView() {
    DuckTableModel::setDataFont(theme::dataFont());
    DuckTableModel::setPileTint([](const QString& pile) { return theme::pileTint(pile); });
    GridView::setSearchIconMaker(
        [] { return theme::icon(QStringLiteral("search"), theme::color(theme::Muted), 16, 2); });
}

// Engines still running are stopped within one budget; the last instance to go takes the
// cleaned copies with it.
void quitSequence() {
    if (!engine::waitForEngines())
        qWarning(
            "quorvel: an engine process was still running when the wait ended; the next start "
            "removes any "
            "copy it writes now");
    engine::releaseInstance();
}

int runSelfTest(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    nameApplication();
    QStringList args = QCoreApplication::arguments();
    args = args.mid(args.indexOf(QStringLiteral("--selftest")) + 1);
    const int result = engine::selfTest(args);
    engine::releaseInstance();
    return result;
}

int runWindow(int argc, char** argv) {
    choosePlatform();
    QApplication app(argc, argv);
    nameApplication();
    engine::installTranslations(app);
    engine::setInterfaceLanguage(engine::uiLanguage());
    theme::init(app);
    lendThemeToDataView();
    const Options options = parseCommandLine(app);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &quitSequence);

    MainWindow window;
    window.show();
    app.installEventFilter(new FileOpenFilter(&window, &window));
    // A form state is shown once the files are in, and the picture is taken after that.
    const bool formShot = options.screenshotGiven && !options.form.isEmpty();
    if (!options.files.isEmpty())
        QTimer::singleShot(0, &window, [&window, options, formShot] {
            window.openFiles(options.files);
            if (!formShot) return;
            if (auto* form = window.findChild<ReconcileDialog*>()) form->showState(options.form);
            engine::startScreenshot(&window, options.screenshot, options.tab, options.search);
        });
    if (!options.results.isEmpty()) window.openResults(options.results);
    if (options.screenshotGiven && options.page >= 0) window.showPage(options.page);
    if (options.screenshotGiven && !(formShot && !options.files.isEmpty()))
        engine::startScreenshot(&window, options.screenshot, options.tab, options.search);
    return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
    engine::setDeveloperBuild(kDeveloperBuild);
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--selftest") == 0) return runSelfTest(argc, argv);
    return runWindow(argc, argv);
}
