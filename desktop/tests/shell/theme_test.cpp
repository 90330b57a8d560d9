/*
 * Feeds the desktop theme an appearance through the environment variable and the stored setting,
 * then checks what comes out: colours, the application style sheet, icon pixmaps, chevron files,
 * label formats and tool tips. The theme is state of the whole process, set up once before the
 * first test. A test that depends on light or dark sets the inputs first and then calls
 * theme::apply(). The inputs are cleared after each test but the theme is not applied again, so a
 * test must not assume which scheme it starts in. Painted results are grabbed into images and
 * compared by pixel.
 */
#include "theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QToolTip>

#include "fieldstyle.h"
#include "shell_test_support.h"

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data
// supplies the rows for its namesake. home_ is a member so that the temporary folder lasts as long
// as the test object; QTemporaryDir removes it when destroyed.
class ThemeTest : public QObject {
    Q_OBJECT
    QTemporaryDir home_;

    // A null environment unsets the variable and a null stored value removes the setting, while an
    // empty but non-null value is passed on as it is. The rows below rely on that difference
    // between "empty" and "not there".
    static void setAppearanceInputs(const char* environment, const QString& stored) {
        if (environment)
            qputenv("QUORVEL_APPEARANCE", environment);
        else
            qunsetenv("QUORVEL_APPEARANCE");
        if (stored.isNull())
            QSettings().remove(QStringLiteral("appearance"));
        else
            QSettings().setValue(QStringLiteral("appearance"), stored);
    }

  private slots:
    void initTestCase() {
        usePrivateFolders(home_);
        theme::init(*qApp);
    }
    // Qt Test calls this after each data row, also when a check has failed, so the inputs of one
    // test can't decide the appearance in the next.
    void cleanup() { setAppearanceInputs(nullptr, QString()); }

    void appearanceComesFromVariableThenSetting_data() {
        QTest::addColumn<QByteArray>("environment");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("expected");
        const int system = int(theme::Appearance::System), light = int(theme::Appearance::Light),
                  dark = int(theme::Appearance::Dark);
        QTest::newRow("variable wins over the setting") << QByteArray("dark") << "light" << dark;
        QTest::newRow("setting alone") << QByteArray() << "light" << light;
        QTest::newRow("capital letter is not a choice") << QByteArray() << "Dark" << system;
        QTest::newRow("nothing stored") << QByteArray() << QString() << system;
        // QByteArray("") is empty but not null, so the variable does get set. It still outranks
        // the stored "dark" and, being no known word, gives the system appearance instead of
        // falling through to the setting.
        QTest::newRow("variable set but empty") << QByteArray("") << "dark" << system;
        QTest::newRow("unknown word in the variable") << QByteArray("night") << "dark" << system;
    }
    void appearanceComesFromVariableThenSetting() {
        QFETCH(QByteArray, environment);
        QFETCH(QString, stored);
        QFETCH(int, expected);
        // constData() of a null array still points to an empty string, so "no variable" has to be
        // turned into a null pointer here.
        setAppearanceInputs(environment.isNull() ? nullptr : environment.constData(), stored);
        QCOMPARE(int(theme::appearance()), expected);
    }

    void togglingStoresTheChoiceButTheVariableStillWins() {
        setAppearanceInputs("dark", QStringLiteral("light"));
        theme::apply();
        QVERIFY(theme::isDark());
        // The spy starts after apply(), so its count covers only what the toggle sends.
        QSignalSpy changed(theme::notifier(), &theme::Notifier::changed);
        theme::toggleAppearance();
        QCOMPARE(QSettings().value(QStringLiteral("appearance")).toString(),
                 QStringLiteral("light"));
        // The toggle writes the setting, but the variable outranks it: the theme stays dark, and
        // listeners are still told once.
        QVERIFY(theme::isDark());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(theme::color(theme::Paper), QColor(QStringLiteral("#12171C")));
    }

    void styleSheetReplacesEveryTokenByItsOwnColour_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void styleSheetReplacesEveryTokenByItsOwnColour() {
        QFETCH(bool, dark);
        setAppearanceInputs(dark ? "dark" : "light", QString());
        theme::apply();
        const QString sheet = qApp->styleSheet();
        // No token is left, and none was cut short by a shorter one ("@surface" + "2").
        QVERIFY2(!sheet.contains(QRegularExpression(QStringLiteral("@[A-Za-z]"))),
                 "a token was left in the sheet");
        const QString surface2 = theme::hex(theme::color(theme::Surface2));
        QVERIFY(sheet.contains(QStringLiteral("QFrame#rail { background: %1;").arg(surface2)));
        QVERIFY(sheet.contains(QStringLiteral("selection-color: %1;")
                                   .arg(theme::hex(theme::color(theme::SelectInk)))));
        // A shorter token replaced first would leave its tail glued to a colour ("#eeeee62").
        QVERIFY2(!sheet.contains(QRegularExpression(QStringLiteral("#[0-9a-f]{6}[0-9A-Za-z]"))),
                 "a colour is followed by the rest of a longer token");
        const QColor ink = theme::color(theme::Ink);
        // section() with index 1 returns what follows the rule's opening, and left(7) cuts
        // "#rrggbb" from it. If the rule is gone the text is empty and the colour invalid, which
        // the next check reports.
        const QColor hover(
            sheet.section(QStringLiteral("QPushButton[primary=\"true\"]:hover { background: "), 1)
                .left(7));
        QVERIFY(hover.isValid());
        // Hover must be strictly darker than ink in the dark theme and strictly lighter in the
        // light one, so a hover equal to ink fails in both.
        QVERIFY2(dark ? hover.lightness() < ink.lightness() : hover.lightness() > ink.lightness(),
                 "the primary button's hover does not move away from the ink colour");
        // These colours are spelled out instead of read from the theme, so a changed palette entry
        // fails here; theme::color() would simply follow the change.
        const QString onlyColour = dark ? QStringLiteral("#e58cc0") : QStringLiteral("#a63d82");
        QVERIFY(sheet.contains(
            QStringLiteral("QLabel#statNum[pile=\"left_only\"] { color: %1; }").arg(onlyColour)));
        QVERIFY(sheet.contains(QStringLiteral("font-family: \"%1\"").arg(theme::displayFamily())));
        const QString chevron =
            theme::chevronPath(QStringLiteral("down"), theme::color(theme::Disabled));
        QVERIFY(sheet.contains(QStringLiteral("url(%1)").arg(chevron)));
        QVERIFY(QFileInfo(chevron).isFile());
    }

    void pilesHaveTheirColoursAndIcons_data() {
        QTest::addColumn<QString>("pile");
        QTest::addColumn<int>("colour");
        QTest::addColumn<int>("tint");
        QTest::addColumn<QString>("icon");
        QTest::newRow("different")
            << "different" << int(theme::DifferentColor) << int(theme::DTint) << "equal-not";
        QTest::newRow("similar") << "similar_names" << int(theme::DifferentColor)
                                 << int(theme::DTint) << "equal-not";
        QTest::newRow("left") << "left_only" << int(theme::OnlyColor) << int(theme::OnlyTint)
                              << "arrow-left";
        QTest::newRow("right") << "right_only" << int(theme::OnlyColor) << int(theme::OnlyTint)
                               << "arrow-right";
        QTest::newRow("matched") << "matched" << int(theme::MatchedColor) << int(theme::MatchedTint)
                                 << "check";
        // An unknown pile name is no error: it gets the ink colour, the Surface2 tint and the
        // check icon.
        QTest::newRow("unknown") << "other" << int(theme::Ink) << int(theme::Surface2) << "check";
    }
    void pilesHaveTheirColoursAndIcons() {
        QFETCH(QString, pile);
        QFETCH(int, colour);
        QFETCH(int, tint);
        QFETCH(QString, icon);
        QCOMPARE(theme::pileColor(pile), theme::colors()[colour]);
        QCOMPARE(theme::pileTint(pile), theme::colors()[tint]);
        QCOMPARE(theme::pileIconName(pile), icon);
    }

    void iconsAreRecolouredAndMissingOnesAreTransparent() {
        const QImage drawn =
            theme::pixmap(QStringLiteral("x"), QColor(QStringLiteral("#0a6ea8")), 16).toImage();
        // A requested size of 16 gives a 32 by 32 image, because the pixmap holds two pixels per
        // logical unit.
        QCOMPARE(drawn.size(), QSize(32, 32));
        bool sawColour = false;
        // Smoothed edges are partly transparent, and name() leaves alpha out, so only a fully
        // opaque pixel of the exact colour counts. One is enough, and both loops stop there.
        for (int y = 0; y < drawn.height() && !sawColour; ++y)
            for (int x = 0; x < drawn.width() && !sawColour; ++x)
                sawColour = drawn.pixelColor(x, y).alpha() == 255 &&
                            drawn.pixelColor(x, y).name() == "#0a6ea8";
        QVERIFY2(sawColour, "the icon's strokes are not drawn in the requested colour");

        const QPixmap missing = theme::pixmap(QStringLiteral("no-such-icon"), Qt::red, 20);
        QCOMPARE(missing.deviceIndependentSize(), QSizeF(20, 20));
        const QImage blank = missing.toImage();
        for (int y = 0; y < blank.height(); ++y)
            for (int x = 0; x < blank.width(); ++x) QCOMPARE(blank.pixelColor(x, y).alpha(), 0);
    }

    void chevronFileNamesKeepLeadingZeros() {
        // The zeros at the front are the point: printed as a plain hexadecimal number this colour
        // would be "a0b", while the file name needs all six digits, "000a0b".
        const QString path =
            theme::chevronPath(QStringLiteral("up"), QColor(QStringLiteral("#000a0b")));
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("chevron-up-000a0b.png"));
        const QImage image(path);
        QCOMPARE(image.size(), QSize(24, 24));
        QCOMPARE(theme::chevronPath(QStringLiteral("up"), QColor(QStringLiteral("#000a0b"))), path);
    }

    void labelsShowTextFromFilesLiterally() {
        QLabel automatic(QStringLiteral("<b>Total</b>"));
        QLabel rich(QStringLiteral("<b>Total</b>"));
        rich.setTextFormat(Qt::RichText);
        // ensurePolished() does now what Qt otherwise does when a widget is first shown. By then a
        // label left at the default format has become plain text, while a format set explicitly is
        // kept.
        automatic.ensurePolished();
        rich.ensurePolished();
        QCOMPARE(automatic.textFormat(), Qt::PlainText);
        QCOMPARE(rich.textFormat(), Qt::RichText);
        QCOMPARE(
            theme::plainParagraph(QStringLiteral("<i>a</i> & b\nc")),
            QStringLiteral("<p style='white-space:pre-wrap'>&lt;i&gt;a&lt;/i&gt; &amp; b\nc</p>"));
    }

    // Fusion outlines a check box by darkening the window colour (and lightening that by a
    // tenth); the field style makes the outline come out in the edge colour.
    void checkBoxOutlineIsTheEdgeColour() {
        setAppearanceInputs("light", QString());
        theme::apply();
        QCheckBox box;
        box.setStyleSheet(QString());
        box.resize(box.sizeHint());
        const QImage image = box.grab().toImage();
        // lighter(110) repeats the tenth that Fusion adds, so the pixels are compared with the
        // lightened edge colour.
        const QColor edge = theme::color(theme::Edge).lighter(110);
        bool found = false;
        for (int y = 0; y < image.height() && !found; ++y)
            for (int x = 0; x < image.width() && !found; ++x) {
                // Each channel may be off by 3 for rounding: an edge value of 200 accepts 197 to
                // 203.
                const QColor c = image.pixelColor(x, y);
                found = qAbs(c.red() - edge.red()) <= 3 && qAbs(c.green() - edge.green()) <= 3 &&
                        qAbs(c.blue() - edge.blue()) <= 3;
            }
        QVERIFY2(found, "the check box outline is not drawn in the edge colour");
    }
    // A run-all card says how its recipe ended by its colour as well as its word: a line
    // down its left edge, and a failed card's title in the error colour.
    void runAllCardsShowTheirOutcome_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("title");
        QTest::newRow("done") << "ok" << int(theme::Accent) << int(theme::Ink);
        QTest::newRow("skipped") << "skipped" << int(theme::Edge) << int(theme::Ink);
        QTest::newRow("failed") << "failed" << int(theme::Error) << int(theme::Error);
    }
    void runAllCardsShowTheirOutcome() {
        QFETCH(QString, status);
        QFETCH(int, line);
        QFETCH(int, title);
        for (const char* appearance : {"light", "dark"}) {
            setAppearanceInputs(appearance, QString());
            theme::apply();
            QFrame card;
            // Name and status are set before the grab polishes the card, because Qt does not
            // evaluate property selectors again by itself when a property changes later.
            card.setObjectName(QStringLiteral("panel"));
            card.setProperty("status", status);
            auto* row = new QHBoxLayout(&card);
            row->setContentsMargins(14, 10, 14, 10);
            auto* label = new QLabel(QStringLiteral("payouts · Done"), &card);
            label->setObjectName(QStringLiteral("cardTitle"));
            row->addWidget(label);
            card.resize(200, 40);
            const QImage image = card.grab().toImage();
            // The card is 200 by 40 with side margins of 14. So x = 1 at half height lies on the
            // left line, and x = 190 lies in the right margin, which starts at 186, where no text
            // can cover the background.
            QCOMPARE(image.pixelColor(1, 20), theme::color(theme::Color(line)));
            QCOMPARE(image.pixelColor(190, 30), theme::color(theme::Surface2));
            label->ensurePolished();
            QCOMPARE(label->palette().color(QPalette::WindowText),
                     theme::color(theme::Color(title)));
        }
    }
    // Tool tips that might be rich text are shown as literal text with their line breaks;
    // a widget that asks for rich tool tips keeps them, and plain ones go the normal way.
    void toolTipsFromFilesAreShownLiterally_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("richAllowed");
        QTest::addColumn<bool>("takenOver");
        QTest::newRow("markup from a file") << "<b>Total</b>\nline two" << false << true;
        QTest::newRow("widget asks for rich text") << "<b>Total</b>" << true << false;
        QTest::newRow("plain text") << "Total 12" << false << false;
    }
    void toolTipsFromFilesAreShownLiterally() {
        QFETCH(QString, text);
        QFETCH(bool, richAllowed);
        QFETCH(bool, takenOver);
        QWidget widget;
        widget.setToolTip(text);
        widget.setProperty("richToolTip", richAllowed);
        widget.show();
        QToolTip::hideText();
        QHelpEvent event(QEvent::ToolTip, QPoint(1, 1), widget.mapToGlobal(QPoint(1, 1)));
        // sendEvent() returns once the event is handled, so the tip can be read at once, without
        // hovering or waiting for the tool tip delay.
        QApplication::sendEvent(&widget, &event);
        if (takenOver)
            QCOMPARE(QToolTip::text(), theme::plainParagraph(text));
        else
            QVERIFY(QToolTip::text() != theme::plainParagraph(text));
    }

    void itemToolTipsComeFromTheModel() {
        QStandardItemModel model;
        auto* item = new QStandardItem(QStringLiteral("cell"));
        item->setToolTip(QStringLiteral("<img src=x>"));
        model.appendRow(item);
        QListView view;
        view.setModel(&model);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QPoint at = view.visualRect(model.index(0, 0)).center();
        QHelpEvent event(QEvent::ToolTip, at, view.viewport()->mapToGlobal(at));
        // An item view gets its help events on the viewport, and visualRect() already uses
        // viewport coordinates. Neither the view nor the viewport has a tip of its own here, so
        // the text must come from the item under the point.
        QApplication::sendEvent(view.viewport(), &event);
        QCOMPARE(QToolTip::text(), theme::plainParagraph(QStringLiteral("<img src=x>")));
    }
};

QTEST_MAIN(ThemeTest)
#include "theme_test.moc"
