/*
 * Builds real main windows in German and checks the rail's layout, page switching, dropped files,
 * open requests and recolouring. initTestCase runs first: it sets up private folders, then the
 * language and engine variables, and only then the translations and the theme, because the German
 * texts compared below depend on that order. Tests that need a window build their own, while
 * environment, default locale and theme belong to the process and carry over from one test to the
 * next. The helpers ahead of the class send drag events, write input files and close message boxes
 * that would hold up the test.
 */
#include "mainwindow.h"

#include <QApplication>
#include <QFile>
#include <QFileOpenEvent>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include "cache.h"
#include "engine.h"
#include "fileopenfilter.h"
#include "reconciledialog.h"
#include "shell_test_support.h"
#include "theme.h"
#include "translations.h"
#include "welcomepage.h"

namespace {

// The rail's own buttons; the pages have tool buttons of their own.
QStringList railTexts(MainWindow& window) {
    QStringList texts;
    auto* rail = window.findChild<QFrame*>(QStringLiteral("rail"));
    // The search covers the rail's whole subtree. Buttons without text are left out, so the result
    // holds just labels that can be measured.
    for (QToolButton* button : rail->findChildren<QToolButton*>())
        if (!button->text().isEmpty()) texts << button->text();
    return texts;
}

// sendEvent delivers directly, so the window's handlers have run before this returns. A failed
// QVERIFY in here leaves only this helper: the calling test is marked as failed but goes on to its
// next line.
void drop(MainWindow& window, const QList<QUrl>& urls) {
    // The events keep only a pointer to the data, so it has to outlive both of them.
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(300, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent event(QPointF(300, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &event);
}

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
    // The file closes as this function returns, so the bytes are written out before the caller
    // hands the path to anything else.
    return path;
}

// Closes the first message box that comes up while it lives and keeps its title and text.
class MessageBoxCatcher {
  public:
    // A modal box runs its own event loop inside the call under test, which doesn't return until
    // the box is gone. The timer fires within that loop, so the catcher has to exist before the
    // call that opens the box.
    MessageBoxCatcher() {
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            // With no modal widget, or one that isn't a message box, the cast gives null and the
            // polling goes on.
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                // Title and text are copied before close(), since the box's owner may destroy it
                // as soon as its loop ends.
                title = box->windowTitle();
                text = box->text();
                box->close();
                // One catcher serves one box; a test that expects a second needs another catcher.
                poll_.stop();
            }
        });
        poll_.start(20);
    }
    // Both stay empty if no box came up, so comparing the title also proves that there was one.
    QString title, text;

  private:
    // The lambda is connected without a context object, so destroying this timer is what ends the
    // calls into the catcher.
    QTimer poll_;
};

// Finds pages by object name anywhere in the window, whether they are the one shown or not.
int filePages(MainWindow& window) {
    return window.findChildren<QWidget*>(QStringLiteral("filePage")).size();
}

}  // namespace

// One object runs all the tests, so home_ keeps the private folders until the last one is done. A
// function ending in _data supplies rows to the test of the same name, which runs once for each
// row.
class MainWindowTest : public QObject {
    Q_OBJECT
    QTemporaryDir home_;

  private slots:
    void initTestCase() {
        // This has to come before the language is set: it unsets QUORVEL_LANG and would undo the
        // German.
        usePrivateFolders(home_);
        qputenv("QUORVEL_LANG", "de");
        qputenv("QUORVEL_CLI", QUORVEL_ENGINE_PATH);
        engine::installTranslations(*qApp);
        theme::init(*qApp);
    }
    void cleanupTestCase() { engine::releaseInstance(); }

    // German labels are longer: the wide ones break onto two lines, and the rail grows to
    // fit the widest line without passing 120 px.
    void railFitsGermanLabels() {
        MainWindow window;
        // Showing the window activates its layouts, so the widths read below are the laid-out
        // ones.
        window.show();
        auto* rail = window.findChild<QFrame*>(QStringLiteral("rail"));
        QVERIFY(rail);
        const QFontMetrics metrics(MainWindow::railFont(window.font()));
        QVERIFY(rail->width() >= 84 && rail->width() <= 120);
        const QStringList texts = railTexts(window);
        QVERIFY2(texts.contains(QStringLiteral("Neuer\nAbgleich")),
                 qPrintable(texts.join(QLatin1Char('|'))));
        int widest = 0;
        for (const QString& text : texts)
            for (const QString& line : text.split(QLatin1Char('\n'))) {
                widest = std::max(widest, metrics.horizontalAdvance(line));
                // At least 16 px of the rail stay free beside the text. At the 120 px cap a line
                // may therefore be 104 px wide at most.
                QVERIFY2(metrics.horizontalAdvance(line) <= rail->width() - 16, qPrintable(line));
            }
        // The width is the widest line plus 21, held between 84 and 120: 50 gives 71 and is raised
        // to 84, 70 gives 91, and 104 gives 125 and is cut to 120.
        QCOMPARE(rail->width(), std::clamp(widest + 21, 84, 120));
    }

    void railWidthStaysWithinItsBounds_data() {
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<int>("width");
        QTest::newRow("short labels") << QStringList{"A", "B"} << 84;
        // A single word offers no space to break at, so only the upper bound limits the width.
        QTest::newRow("one long word") << QStringList{"Abgleichsergebnisübersichtsseite"} << 120;
    }
    void railWidthStaysWithinItsBounds() {
        QFETCH(QStringList, labels);
        QFETCH(int, width);
        QCOMPARE(MainWindow::railWidth(labels, QFontMetrics(MainWindow::railFont(qApp->font()))),
                 width);
    }

    void wideLabelBreaksAtTheSpaceThatGivesTheNarrowestLines() {
        const QFontMetrics metrics(MainWindow::railFont(qApp->font()));
        const QString label = QStringLiteral("Ergebnisse von früher öffnen");
        const QString wrapped = MainWindow::railLabel(label, metrics);
        QCOMPARE(wrapped.count(QLatin1Char('\n')), 1);
        // The break takes the place of a space and nothing else changes, so turning it back must
        // give the original label.
        QCOMPARE(QString(wrapped).replace(QLatin1Char('\n'), QLatin1Char(' ')), label);
        const auto widest = [&](const QString& text) {
            int w = 0;
            for (const QString& line : text.split(QLatin1Char('\n')))
                w = std::max(w, metrics.horizontalAdvance(line));
            return w;
        };
        // Tries a break at each of the label's three spaces; the chosen one may tie with another
        // but must not be wider.
        for (int at = label.indexOf(QLatin1Char(' ')); at >= 0;
             at = label.indexOf(QLatin1Char(' '), at + 1))
            QVERIFY(widest(wrapped) <=
                    widest(label.left(at) + QLatin1Char('\n') + label.mid(at + 1)));
        // Neither of these two labels has a space, so each comes back as it went in, however wide
        // it is.
        QCOMPARE(MainWindow::railLabel(QStringLiteral("Dateien"), metrics),
                 QStringLiteral("Dateien"));
        QCOMPARE(MainWindow::railLabel(QStringLiteral("Abgleichsergebnisse"), metrics),
                 QStringLiteral("Abgleichsergebnisse"));
    }

    void pagesFollowTheirNumbers_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("checked");
        QTest::newRow("files") << 3 << 3;
        QTest::newRow("settings") << 5 << 5;
        QTest::newRow("reviews") << 1 << 1;
        // A number without a page, whether a gap or negative, ends up on page 0.
        QTest::newRow("unused number") << 4 << 0;
        QTest::newRow("negative") << -1 << 0;
    }
    void pagesFollowTheirNumbers() {
        QFETCH(int, page);
        QFETCH(int, checked);
        MainWindow window;
        window.showPage(page);
        // -1 means that no button is checked, so that case can't pass for page 0.
        int checkedPage = -1;
        for (QToolButton* button : window.findChildren<QToolButton*>())
            if (button->isChecked()) checkedPage = button->property("page").toInt();
        QCOMPARE(checkedPage, checked);
    }

    void droppingTwoFilesStartsAReviewWithBoth() {
        if (!engine::developerBuild())
            QSKIP("needs QUORVEL_CLI, which only a development build honours");
        const QString payouts = QStringLiteral(QUORVEL_SOURCE_DIR "/examples/payouts.csv");
        const QString bank = QStringLiteral(QUORVEL_SOURCE_DIR "/examples/bank.csv");
        MainWindow window;
        // Starting on another page makes the last check prove that the drop itself brought the
        // welcome page forward.
        window.showPage(MainWindow::SettingsPage);
        drop(window, {QUrl::fromLocalFile(payouts), QUrl::fromLocalFile(bank)});
        auto* welcome = window.findChild<WelcomePage*>();
        // The order of the drop decides the sides: the first file goes first.
        QCOMPARE(welcome->reviewForm()->firstPath(), payouts);
        QCOMPARE(welcome->reviewForm()->secondPath(), bank);
        QCOMPARE(qobject_cast<QStackedWidget*>(welcome->parentWidget())->currentWidget(), welcome);
    }

    void droppingAUrlThatIsNoLocalFileDoesNothing() {
        MainWindow window;
        window.showPage(MainWindow::SettingsPage);
        // drop() also requires the drag to be accepted here, so web addresses are turned down at
        // the drop and not on entering.
        drop(window, {QUrl(QStringLiteral("https://example.com/a.csv")),
                      QUrl(QStringLiteral("https://example.com/b.csv"))});
        auto* welcome = window.findChild<WelcomePage*>();
        QVERIFY(welcome->reviewForm()->firstPath().isEmpty());
        auto* stack = qobject_cast<QStackedWidget*>(welcome->parentWidget());
        QVERIFY(stack->currentWidget() != welcome);
    }
    void droppingThreeFilesOpensThreePagesTheLastOneShown() {
        if (!engine::developerBuild())
            QSKIP("needs QUORVEL_CLI, which only a development build honours");
        // Declared before the window and so destroyed after it: the file exists for as long as the
        // window does.
        QTemporaryDir dir;
        // One header line and one data line with a semicolon between fields give the 1 row and 2
        // columns expected in the subtitle; the comma in 2,50 must not split a column.
        const QString third = writeFile(dir, QStringLiteral("third.csv"), "Konto;Betrag\n1;2,50\n");
        MainWindow window;
        window.show();
        drop(window,
             {QUrl::fromLocalFile(QStringLiteral(QUORVEL_SOURCE_DIR "/examples/payouts.csv")),
              QUrl::fromLocalFile(QStringLiteral(QUORVEL_SOURCE_DIR "/examples/bank.csv")),
              QUrl::fromLocalFile(third)});
        QCOMPARE(filePages(window), 3);
        // The pages' common parent is the stack, so any page leads to the one on display.
        auto* shown =
            qobject_cast<QStackedWidget*>(
                window.findChildren<QWidget*>(QStringLiteral("filePage")).first()->parentWidget())
                ->currentWidget();
        QCOMPARE(shown->findChild<QLabel*>(QStringLiteral("title"))->text(),
                 QStringLiteral("third.csv"));
        QCOMPARE(shown->findChild<QLabel*>(QStringLiteral("subtitle"))->text(),
                 QStringLiteral("1 Zeile · 2 Spalten · Kopfzeile in Zeile 1"));
    }

    void aFileTheEngineRefusesAddsNoPage() {
        if (!engine::developerBuild())
            QSKIP("needs QUORVEL_CLI, which only a development build honours");
        QTemporaryDir dir;
        // The header has two fields and the data row four, which the engine won't read as a table.
        const QString ragged = writeFile(dir, QStringLiteral("ragged.csv"), "a,b\n1,2,3,4\n");
        MainWindow window;
        window.show();
        MessageBoxCatcher box;
        window.openFile(ragged);
        QCOMPARE(filePages(window), 0);
        QCOMPARE(box.title, QStringLiteral("Datei konnte nicht geöffnet werden"));
        QVERIFY2(box.text.contains(QStringLiteral("ragged.csv")), qPrintable(box.text));
    }

    void fileFiguresUseTheLocaleAndTheSpreadsheetLimit_data() {
        QTest::addColumn<qint64>("rows");
        QTest::addColumn<bool>("warned");
        QTest::addColumn<QString>("gone");
        QTest::newRow("exactly the limit") << qint64(1048576) << false << QString();
        QTest::newRow("one row more") << qint64(1048577) << true << "<b>2</b>";
        QTest::newRow("three million") << qint64(3000000) << true << "<b>1,951,425</b>";
    }
    void fileFiguresUseTheLocaleAndTheSpreadsheetLimit() {
        QFETCH(qint64, rows);
        QFETCH(bool, warned);
        QFETCH(QString, gone);
        // The default locale belongs to the process and stays at C for the tests that run after
        // this one.
        QLocale::setDefault(QLocale::c());
        const QString banner = MainWindow::excelLimitBanner(rows);
        // An empty banner means no warning.
        QCOMPARE(!banner.isEmpty(), warned);
        if (warned) QVERIFY2(banner.contains(gone), qPrintable(banner));
    }
    // The operating system's open requests reach the window; one without a path is
    // swallowed and does nothing.
    void fileOpenRequestsGoToTheWindow() {
        MainWindow window;
        // Destroyed before the window it points to, because it is declared after it.
        FileOpenFilter filter(&window, nullptr);
        // Braces are needed: with parentheses this would declare a function.
        QFileOpenEvent empty{QString()};
        QVERIFY(filter.eventFilter(qApp, &empty));
        MessageBoxCatcher box;
        QFileOpenEvent missing{QStringLiteral("/no/such/file.csv")};
        QVERIFY(filter.eventFilter(qApp, &missing));
        QCOMPARE(box.title, QStringLiteral("Datei konnte nicht geöffnet werden"));
        QCOMPARE(box.text, QStringLiteral("Datei nicht gefunden: /no/such/file.csv"));
        // An unrelated event must come back as false, or the filter would take it away from the
        // application.
        QEvent other(QEvent::User);
        QVERIFY(!filter.eventFilter(qApp, &other));
    }

    // Switching the appearance recolours the rail in place: the brand mark and the icons
    // are drawn anew and the appearance button offers the way back.
    void switchingAppearanceRecoloursTheRail() {
        qputenv("QUORVEL_APPEARANCE", "light");
        theme::apply();
        MainWindow window;
        auto* mark = window.findChild<QLabel*>(QStringLiteral("brandMark"));
        auto* appearance = window.findChild<QToolButton*>(QStringLiteral("appearance"));
        // A pixmap's cache key changes when it is replaced or altered, so a different key shows a
        // redraw without comparing pixels.
        const qint64 lightMark = mark->pixmap().cacheKey();
        QCOMPARE(appearance->toolTip(), QStringLiteral("Zur dunklen Darstellung wechseln"));
        // The window stays open across this second switch, so the change has to reach widgets that
        // already exist.
        qputenv("QUORVEL_APPEARANCE", "dark");
        theme::apply();
        // Unset ahead of the checks, because a failing check returns at once and would leave the
        // variable to the next test.
        qunsetenv("QUORVEL_APPEARANCE");
        QVERIFY(mark->pixmap().cacheKey() != lightMark);
        QCOMPARE(appearance->toolTip(), QStringLiteral("Zur hellen Darstellung wechseln"));
        QCOMPARE(appearance->accessibleName(), appearance->toolTip());
        const QImage barInk = mark->pixmap().toImage();
        // Samples one pixel 14 left of and 6 above the centre, (18, 26) in a 64 by 64 image, which
        // must have the ink colour of the theme now in force.
        QCOMPARE(barInk.pixelColor(barInk.width() / 2 - 14, barInk.height() / 2 - 6).name(),
                 theme::hex(theme::color(theme::Ink)));
    }
};

// Creates the QApplication that the windows and the qApp calls above need.
QTEST_MAIN(MainWindowTest)
#include "mainwindow_test.moc"
