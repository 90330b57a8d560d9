// The gap explanation and the review panel, built from small hand-written documents: the
// exact decimal arithmetic behind the gap, what each view says, and which findings a
// person can click to see their rows.
#include "reviewpanel.h"

#include <QFrame>
#include <QJsonArray>
#include <QLabel>
#include <QTabWidget>
#include <QtTest>

#include "clickframe.h"

using namespace engine;

namespace {

// The search covers all descendants, not just direct children, and returns siblings in the order
// they were added, so comparing the list checks layout order as well as wording. A missing label
// gives an empty list, while a label with no text gives a list holding one empty string; the tests
// rely on that difference.
QStringList texts(const QWidget* parent, const QString& objectName) {
    QStringList out;
    for (const QLabel* label : parent->findChildren<QLabel*>(objectName)) out.append(label->text());
    return out;
}

// The amount is a QJsonValue so that a test can pass decimal text, a number or null. A null stays
// in the object as a key with a null value.
QJsonObject finding(const QString& pile, qint64 rows, const QJsonValue& amount,
                    const QString& title, const QJsonArray& patterns = {}) {
    return {{"pile", pile},
            {"rows", rows},
            {"amount", amount},
            {"title", title},
            {"patterns", patterns}};
}

// A tab container with one page per pile, as the results window has.
struct Piles {
    explicit Piles(int pages) {
        // addTab hands each page to the tab widget, which deletes it, so the bare new needs no
        // matching delete.
        for (int i = 0; i < pages; ++i) tabs.addTab(new QWidget, QString::number(i));
        // Starts on the last page, which no test expects as a target. A fresh QTabWidget would sit
        // on page 0, and the "different" case, which expects page 0, would then pass even if the
        // click did nothing.
        tabs.setCurrentIndex(pages - 1);
    }
    QTabWidget tabs;
};

}  // namespace

// Qt Test runs the private slots in order of declaration and calls a slot once for each row of the
// slot with the same name plus "_data". The column names there must match the QFETCH names, types
// included.
class ReviewPanelTest : public QObject {
    Q_OBJECT

  private slots:
    void exactDecimals_data();
    void exactDecimals();
    void gapTexts_data();
    void gapTexts();
    void equation();
    void ledger_data();
    void ledger();
    void findingRows();
    void findingsSwitchPiles_data();
    void findingsSwitchPiles();
    void keysAndReleasesOutside();
    void notesRemainderAndAgreement();
    void documentWithMissingParts();
};

// An empty expected text means the input is refused. The rows mark out what is accepted: an
// optional minus sign, up to twelve whole digits and up to six fraction digits, with blanks around
// the number ignored.
void ReviewPanelTest::exactDecimals_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<QString>("difference");
    QTest::addColumn<QString>("negation");  // of a
    // The result keeps the scale of its inputs: 1234.5600 minus 1000.0000 is 234.5600, trailing
    // zeros included. Shortening for display is left to the gap text.
    QTest::newRow("same scale") << "1234.5600"
                                << "1000.0000"
                                << "234.5600"
                                << "-1234.5600";
    // The longer fraction decides the scale: 0.005 - 1.250 = -1.245, with three decimals.
    QTest::newRow("scales differ") << "0.005"
                                   << "1.25"
                                   << "-1.245"
                                   << "-0.005";
    QTest::newRow("whole numbers") << "42"
                                   << "-8"
                                   << "50"
                                   << "-42";
    QTest::newRow("blanks around") << " -12.30 "
                                   << "0"
                                   << "-12.30"
                                   << "12.30";
    // The digit limit applies to the inputs and not to the result: subtracting the negative
    // doubles the value to 1999999999999.999998, which has thirteen whole digits and must still
    // come out exact.
    QTest::newRow("twelve whole digits") << "999999999999.999999"
                                         << "-999999999999.999999"
                                         << "1999999999999.999998"
                                         << "-999999999999.999999";
    // Here b is a plain zero, so the refusal comes from a alone, and the negation, which reads
    // only a, is refused too.
    QTest::newRow("thirteen whole digits") << "1234567890123.45"
                                           << "0"
                                           << ""
                                           << "";
    QTest::newRow("grouping") << "1,234.50"
                              << "1"
                              << ""
                              << "";
    QTest::newRow("leading plus") << "+5"
                                  << "1"
                                  << ""
                                  << "";
    QTest::newRow("exponent") << "1e3"
                              << "1"
                              << ""
                              << "";
    QTest::newRow("seven fraction digits") << "0.0000001"
                                           << "1"
                                           << ""
                                           << "";
    // Empty input is refused like malformed input; it does not count as zero.
    QTest::newRow("empty") << ""
                           << "1"
                           << ""
                           << "";
}

void ReviewPanelTest::exactDecimals() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(QString, difference);
    QFETCH(QString, negation);
    // The order matters: this is a minus b, the same left minus right that the gap uses.
    QCOMPARE(exactDifference(a, b), difference);
    QCOMPARE(exactNegation(a), negation);
}

void ReviewPanelTest::gapTexts_data() {
    QTest::addColumn<QJsonValue>("left");
    QTest::addColumn<QJsonValue>("right");
    QTest::addColumn<QString>("gap");
    // The exact difference is 234.5600, and the display drops its trailing zeros down to two
    // decimals.
    QTest::newRow("grouped, two decimals")
        << QJsonValue("1234.5600") << QJsonValue("1000.0000") << "234.56";
    // Rounding to two decimals would hide or distort a gap this small, so the third decimal stays.
    // Two decimals are a minimum here, not a fixed width.
    QTest::newRow("small gap keeps its digit")
        << QJsonValue("0.0050") << QJsonValue("0.0000") << "0.005";
    QTest::newRow("negative") << QJsonValue("3803.5000") << QJsonValue("4706.3100") << "-902.81";
    // Thirteen whole digits are more than the exact path accepts, yet a gap must still appear. A
    // double near 1.2 trillion has steps of about 0.0002, fine enough for correct cents.
    QTest::newRow("too many digits: floating point")
        << QJsonValue("1234567890123.45") << QJsonValue("0.00") << "1,234,567,890,123.45";
    // 10.5 and 0.25 both have exact binary forms, so the expected text does not depend on
    // rounding.
    QTest::newRow("numbers, not texts") << QJsonValue(10.5) << QJsonValue(0.25) << "10.25";
    QTest::newRow("missing totals") << QJsonValue() << QJsonValue() << "0.00";
}

void ReviewPanelTest::gapTexts() {
    QFETCH(QJsonValue, left);
    QFETCH(QJsonValue, right);
    QFETCH(QString, gap);
    QCOMPARE(gapText(left, right), gap);
}

void ReviewPanelTest::equation() {
    // One total is decimal text and the other a JSON number, so the gap is checked with mixed
    // types: 1234.56 - 1000 = 234.56.
    const QJsonObject bridge{
        {"left_total", "1234.5600"}, {"right_total", 1000}, {"currency", "EUR"}};
    QWidget parent;
    const QFrame* frame = makeEquation(&parent, bridge, "Shop", "Bank");
    QCOMPARE(frame->objectName(), "equation");
    QCOMPARE(texts(frame, "ledgerLabel"),
             (QStringList{"Shop total · EUR", "Bank total", "Gap to explain"}));
    QCOMPARE(texts(frame, "equationValue"), (QStringList{"1,234.56", "1,000.00", "234.56"}));
    // The operator is the Unicode minus sign U+2212, not the ASCII hyphen that starts negative
    // amounts in the other tests.
    QCOMPARE(texts(frame, "equationOp"), (QStringList{"\u2212", "="}));
    QVERIFY(frame->findChild<QFrame*>("equationResult"));
}

// Rows found only on the right lower a gap taken as left minus right, so their total is shown with
// its sign flipped. The last case gives a JSON number, which must be flipped as well.
void ReviewPanelTest::ledger_data() {
    QTest::addColumn<QJsonValue>("rightOnly");
    QTest::addColumn<QString>("shown");
    QTest::newRow("subtracted") << QJsonValue("12.5000") << "-12.50";
    QTest::newRow("negative turns positive") << QJsonValue("-3.0000") << "3.00";
    QTest::newRow("not an exact text") << QJsonValue(2.5) << "-2.50";
}

void ReviewPanelTest::ledger() {
    QFETCH(QJsonValue, rightOnly);
    QFETCH(QString, shown);
    // With a right-only total of 12.50 the parts add up to the gap: 5.00 + 27.50 - 12.50 = 20.00.
    // With the other two values they do not, so those cases also pin down that the ledger prints
    // each part as given.
    const QJsonObject bridge{{"left_total", "100.0000"},
                             {"right_total", "80.0000"},
                             {"left_column", "Net"},
                             {"right_column", "Betrag"},
                             {"currency", "EUR"},
                             {"differences_on_matched", "5.0000"},
                             {"left_only_total", "27.5000"},
                             {"right_only_total", rightOnly}};
    QWidget parent;
    const QFrame* frame = makeLedger(&parent, bridge, "Shop", "Bank");
    QCOMPARE(texts(frame, "muted"), QStringList{"Net vs Betrag · EUR"});
    QCOMPARE(texts(frame, "ledgerLabel"),
             (QStringList{"Shop total", "Bank total", "Gap", "from differences on matched rows",
                          "from rows only in Shop", "from rows only in Bank"}));
    QCOMPARE(texts(frame, "ledgerValue"),
             (QStringList{"100.00", "80.00", "20.00", "5.00", "27.50", shown}));
    // A property that was never set reads as false or as an empty text, so the blanks below also
    // prove that the totals carry no pile and that only the gap is marked strong.
    QStringList strong, piles;
    for (const QLabel* value : frame->findChildren<QLabel*>("ledgerValue"))
        strong.append(value->property("strong").toBool() ? "strong" : "");
    for (const QFrame* cell : frame->findChildren<QFrame*>("ledgerCell"))
        piles.append(cell->property("pile").toString());
    QCOMPARE(strong, (QStringList{"", "", "strong", "", "", ""}));
    QCOMPARE(piles, (QStringList{"", "", "", "different", "left_only", "right_only"}));
}

void ReviewPanelTest::findingRows() {
    const QJsonArray patterns{
        QJsonObject{{"id", "constant_difference"},
                    {"text", "On 12 of them, Bank is exactly 0.35 lower than Shop."},
                    {"hint", "If that's expected, allow a difference of 0.35 next time."}},
        QJsonObject{{"id", "sign_flip"}, {"text", "3 of them have the opposite sign."}}};
    // The three findings differ in what makes a row clickable: the first has rows and a page, the
    // second has a page but no rows, and the third has rows but no page, because the panel is told
    // below that there is no name pile.
    const QJsonObject review{
        {"version", 1},
        {"verdict", "Bank is 10.00 lower than Shop in total."},
        {"findings", QJsonArray{finding("different", 12, "4.2000", "12 rows differ", patterns),
                                finding("left_only", 0, "0.00", "nothing"),
                                finding("similar_names", 2, QJsonValue(), "2 name pairs")}}};
    Piles piles(4);
    QWidget parent;
    const QFrame* panel = makeReviewPanel(&parent, review, 0, false, &piles.tabs);
    QCOMPARE(texts(panel, "verdict"), QStringList{"Bank is 10.00 lower than Shop in total."});
    // QLabel is itself a QFrame, and a search for QFrame also returns subclasses such as
    // ClickFrame, so the object name is what limits this list to the finding rows.
    const QList<QFrame*> rows = panel->findChildren<QFrame*>("finding");
    QCOMPARE(rows.size(), 3);

    // Rows behind it and a page for its pile: a button in all but looks.
    const auto* different = qobject_cast<const ClickFrame*>(rows[0]);
    // QVERIFY leaves the test on failure, which keeps the lines below from using a null pointer.
    QVERIFY(different);
    QCOMPARE(different->accessibleName(), "12 rows differ");
    QCOMPARE(different->toolTip(), "Show these rows");
    QVERIFY(different->findChild<QLabel*>("chevron"));
    QCOMPARE(texts(different, "findingAmount"), QStringList{"4.20"});
    // Each pattern gets one label. Its text and hint are joined by a space, and a pattern without
    // a hint shows its text alone.
    QCOMPARE(texts(different, "findingDetail"),
             (QStringList{"On 12 of them, Bank is exactly 0.35 lower than Shop. If that's "
                          "expected, allow a difference of 0.35 next time.",
                          "3 of them have the opposite sign."}));
    // No rows, or a pile the window has no page for: plain frames.
    for (const QFrame* plain : {rows[1], rows[2]}) {
        QVERIFY(!qobject_cast<const ClickFrame*>(plain));
        QVERIFY(!plain->findChild<QLabel*>("chevron"));
        QVERIFY(plain->toolTip().isEmpty());
    }
    QCOMPARE(texts(rows[2], "findingAmount"), QStringList());  // a null amount
    QVERIFY(panel->findChildren<QLabel*>("muted").isEmpty());  // nothing matched
}

// The name pile, when present, takes page 1, straight after "different", and pushes the later
// piles along by one: "left_only" moves from page 1 to page 2.
void ReviewPanelTest::findingsSwitchPiles_data() {
    QTest::addColumn<bool>("similarNames");
    QTest::addColumn<QString>("pile");
    QTest::addColumn<int>("page");
    QTest::newRow("left only, no name pile") << false << "left_only" << 1;
    QTest::newRow("left only after the name pile") << true << "left_only" << 2;
    QTest::newRow("name pile") << true << "similar_names" << 1;
    QTest::newRow("right only") << false << "right_only" << 2;
    QTest::newRow("different") << true << "different" << 0;
}

void ReviewPanelTest::findingsSwitchPiles() {
    QFETCH(bool, similarNames);
    QFETCH(QString, pile);
    QFETCH(int, page);
    // The page count and the flag passed to makeReviewPanel must agree, since the flag shifts the
    // page numbers.
    Piles piles(similarNames ? 5 : 4);
    QWidget parent;
    const QFrame* panel =
        makeReviewPanel(&parent, {{"findings", QJsonArray{finding(pile, 3, "1.00", "three rows")}}},
                        0, similarNames, &piles.tabs);
    auto* row = panel->findChild<ClickFrame*>("finding");
    QVERIFY(row);
    // A click on the title reaches the row.
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    QCOMPARE(piles.tabs.currentIndex(), page);
}

void ReviewPanelTest::keysAndReleasesOutside() {
    ClickFrame frame;
    frame.resize(200, 40);
    // The spy records only signals sent after it is created, so it has to come before the first
    // event.
    QSignalSpy clicked(&frame, &ClickFrame::clicked);
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) QTest::keyClick(&frame, key);
    QCOMPARE(clicked.count(), 3);
    QTest::keyClick(&frame, Qt::Key_A);
    QTest::mousePress(&frame, Qt::LeftButton, {}, QPoint(10, 10));
    // The frame is 200 wide, so x = 250 lies outside it. Pressing inside and releasing outside
    // cancels the click.
    QTest::mouseRelease(&frame, Qt::LeftButton, {}, QPoint(250, 10));
    QTest::mouseClick(&frame, Qt::RightButton, {}, QPoint(10, 10));
    // The count is still 3, so the letter key, the cancelled press and the right button each added
    // nothing.
    QCOMPARE(clicked.count(), 3);
    QVERIFY(frame.property("clickable").toBool());
}

void ReviewPanelTest::notesRemainderAndAgreement() {
    const QJsonObject review{
        {"notes",
         QJsonArray{QJsonObject{{"id", "split_left"},
                                {"text", "3 IDs in Shop are split."},
                                {"hint", "Add up rows with the same ID in Shop next time."},
                                {"amount", "0.00"}},
                    QJsonObject{{"id", "duplicates_right"}, {"text", "4 IDs repeat."}}}},
        {"remainder", QJsonObject{{"text", "0.07 of the gap is unread."}, {"amount", "0.0700"}}}};
    Piles piles(4);
    // The two counts cover the singular and plural wording and the digit grouping of the closing
    // line.
    for (const auto& [matched, closing] :
         QList<QPair<int, QString>>{{1, "1 row is in both files and agrees."},
                                    {1234, "1,234 rows are in both files and agree."}}) {
        QWidget parent;
        const QFrame* panel = makeReviewPanel(&parent, review, matched, false, &piles.tabs);
        const QList<QFrame*> rows = panel->findChildren<QFrame*>("finding");
        // Two notes and then the remainder, in that order, which is what the indexes below depend
        // on.
        QCOMPARE(rows.size(), 3);
        QCOMPARE(texts(panel, "findingTitle"),
                 (QStringList{"3 IDs in Shop are split.", "4 IDs repeat.",
                              "0.07 of the gap is unread."}));
        // Notes never show an amount and are never clickable; the remainder shows its own.
        QCOMPARE(texts(rows[0], "findingAmount"), QStringList());
        // For a note the hint alone is the detail, because its text already serves as the title.
        QCOMPARE(texts(rows[0], "findingDetail"),
                 QStringList{"Add up rows with the same ID in Shop next time."});
        QCOMPARE(texts(rows[2], "findingAmount"), QStringList{"0.07"});
        for (const QFrame* row : rows) QVERIFY(!qobject_cast<const ClickFrame*>(row));
        QCOMPARE(texts(panel, "muted"), QStringList{closing});
    }
    QCOMPARE(patternIconName("split_right"), "split");
    QCOMPARE(patternIconName("rounding"), "equal-approximately");
    QCOMPARE(patternIconName("within_tolerance"), "copy");
}

void ReviewPanelTest::documentWithMissingParts() {
    Piles piles(4);
    QWidget parent;
    // The cases are an empty document, values of the wrong JSON type, and entries that are present
    // but empty. Each must still give a panel.
    for (const QJsonObject& review :
         {QJsonObject{}, QJsonObject{{"findings", "x"}, {"notes", 3}, {"remainder", QJsonValue()}},
          QJsonObject{{"findings", QJsonArray{QJsonObject{}}}, {"remainder", QJsonObject{}}}}) {
        const QFrame* panel = makeReviewPanel(&parent, review, 0, false, &piles.tabs);
        // The verdict label exists even without a verdict: the expected list holds one empty text
        // and is not itself empty.
        QCOMPARE(texts(panel, "verdict"), QStringList{QString()});
        // An empty finding may be shown or dropped; either passes, as long as it is not clickable.
        QVERIFY(panel->findChildren<QFrame*>("finding").size() <= 1);
        QVERIFY(!panel->findChild<ClickFrame*>());
    }
}

// The Q_OBJECT class is defined in a source file and not a header, so its moc output has to be
// included here, after the class.
QTEST_MAIN(ReviewPanelTest)
#include "reviewpanel_test.moc"
