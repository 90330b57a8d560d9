/*
 * Drives the reconcile form through its child widgets, found by object name, accessible name or
 * property, and compares labels, buttons, command-line arguments and result files with fixed
 * expectations. The first slot must run before the others, because it redirects settings and
 * result paths to a temporary directory and writes the pair of CSV files that many tests load. A
 * test that needs a form builds its own, so form state does not carry over. Environment variables,
 * saved recipes and the temporary directory are shared by the whole process, which is why tests
 * that redirect the results home set it back. Runs are started by clicking the main button, and
 * their outcome is read from the accepted signal, the error label and the folder on disk.
 */
#include <QSignalSpy>
// The reconcile form driven offscreen with the real engine: files in, detection shown,
// problems listed, the run's command line, and the results folder a run leaves.
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include "engine_stores.h"
#include "matchcard.h"
#include "reconciledialog.h"
#include "review_setup_support.h"

using namespace review_test;

namespace {

// Looks a child up by type and object name together, so the same name on another widget type is
// not a match. A missing widget ends the program here with its name, which is easier to trace than
// the null dereference that would follow, as callers use the result at once.
template <typename T>
T* named(ReconcileDialog& dialog, const char* name) {
    T* widget = dialog.findChild<T*>(QLatin1String(name));
    if (!widget) qFatal("no widget %s", name);
    return widget;
}

// Finds an edit by the name a screen reader would announce, so changing an accessible name in the
// form breaks the tests that use it. The return after qFatal is not reached; it gives the function
// a value on each path.
QLineEdit* field(ReconcileDialog& dialog, const QString& accessibleName) {
    for (QLineEdit* edit : dialog.findChildren<QLineEdit*>())
        if (edit->accessibleName() == accessibleName) return edit;
    qFatal("no field %s", qPrintable(accessibleName));
    return nullptr;
}

// Same lookup as for edits, for combo boxes that the tests address by accessible name instead of
// object name.
QComboBox* list(ReconcileDialog& dialog, const QString& accessibleName) {
    for (QComboBox* combo : dialog.findChildren<QComboBox*>())
        if (combo->accessibleName() == accessibleName) return combo;
    qFatal("no list %s", qPrintable(accessibleName));
    return nullptr;
}

// Selects by exact, case-sensitive text. A failed QVERIFY2 leaves this helper but not the calling
// test: the failure is recorded, the selection stays as it was, and the test goes on to its next
// line.
void choose(QComboBox* combo, const QString& text) {
    const int index = combo->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    combo->setCurrentIndex(index);
}

// The main button is recognised by its "primary" property because its text changes between
// "Review" and "Reconcile". The result is null when no button carries the property.
QPushButton* mainButton(ReconcileDialog& dialog) {
    for (QPushButton* button : dialog.findChildren<QPushButton*>())
        if (button->property("primary").toBool()) return button;
    return nullptr;
}

// Several labels may share the object name "info", so the status line is picked by how its text
// begins: something is missing, ready to run, or running from a recipe. A new wording for any of
// these states needs its opening words added here, or the tests get an empty string.
QString status(ReconcileDialog& dialog) {
    for (QLabel* label : dialog.findChildren<QLabel*>(QStringLiteral("info")))
        if (label->text().startsWith(QLatin1String("To continue")) ||
            label->text().startsWith(QLatin1String("Results open")) ||
            label->text().startsWith(QLatin1String("Uses the settings")))
            return label->text();
    return QString();
}

// Asks isVisibleTo instead of isVisible because most tests never show the dialog, and a child of
// an unshown window is never visible. It answers whether the label would appear if the dialog did.
// A hidden label counts as no error, even if it still holds text.
QString errorText(ReconcileDialog& dialog) {
    QLabel* label = named<QLabel>(dialog, "error");
    return label->isVisibleTo(&dialog) ? label->text() : QString();
}

}  // namespace

// Qt Test runs the private slots in the order they are declared, with initTestCase first and
// cleanupTestCase last. A slot ending in _data supplies the rows for the slot with the same name,
// which then runs once per row.
class ReconcileDialogTest : public QObject {
    Q_OBJECT
    QTemporaryDir home_;
    // Set once and read by many tests, so no test may change or delete these two files; the one
    // that needs a vanishing input works on a copy.
    QString left_, right_;  // a pair the engine detects without doubt

  private slots:
    // Writes 60 rows whose ID, amount, date and customer agree on both sides, so detection can
    // reach 100%. Row 1 is INV-0001, 137.25, 2026-03-02. The header "Ref=No" carries an equals
    // sign on purpose of the escaping tests, and Note is empty in each row while Memo holds "x",
    // which the example rows rely on.
    void initTestCase() {
        usePrivateHome(home_);
        QByteArray l = "Ref=No,Total,Booked,Customer,Note\n";
        QByteArray r = "Reference,Amount,Date,Payee,Memo\n";
        for (int i = 1; i <= 60; ++i) {
            const QByteArray id = QByteArray("INV-") + QByteArray::number(i).rightJustified(4, '0');
            const QByteArray amount = QByteArray::number(100 + i * 37) + ".25";
            // The remainder keeps the day between 01 and 28, so each date exists: row 27 gives 28
            // and row 28 starts again at 01.
            const QByteArray date =
                "2026-03-" + QByteArray::number(i % 28 + 1).rightJustified(2, '0');
            l += id + "," + amount + "," + date + ",Name " + QByteArray::number(i) + ",\n";
            r += id + "," + amount + "," + date + ",Name " + QByteArray::number(i) + ",x\n";
        }
        // The mixed separators in this file name are what later turns into the side name "Ledger
        // export 2024 03".
        left_ = writeFile(home_.filePath(QStringLiteral("in/ledger_export-2024.03.csv")), l);
        right_ = writeFile(home_.filePath(QStringLiteral("in/bank.csv")), r);
    }
    // Runs while the application object still exists, since QTEST_MAIN destroys it after the last
    // slot.
    void cleanupTestCase() { engine::releaseInstance(); }

    // The rows pin down the order of the steps: the last extension goes, each run of separators
    // becomes one space, the text is cut to 24 characters, and then the ends are trimmed. In "cut
    // then trimmed" the 24th character is the separator, so 23 letters remain.
    void namesComeFromFileNames_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::newRow("separators") << "/x/bank_export-2024.03.csv"
                                    << "Bank export 2024 03";
        QTest::newRow("runs of them") << "/x/__pay--outs..v2.xlsx"
                                      << "Pay outs v2";
        QTest::newRow("cut to 24") << "/x/a_very_long_name_for_a_file_of_payouts.csv"
                                   << "A very long name for a f";
        QTest::newRow("cut then trimmed") << "/x/abcdefghijklmnopqrstuvw_xyz.csv"
                                          << "Abcdefghijklmnopqrstuvw";
        QTest::newRow("last extension only") << "/x/report.2024.csv"
                                             << "Report 2024";
    }
    void namesComeFromFileNames() {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QCOMPARE(ReconcileDialog::sideName(path), name);
    }

    // Column pairs are written as left=right, with a colon before a tolerance, so both signs and
    // the backslash itself need a backslash inside a column name. In the third row the existing
    // backslash is doubled and the equals sign gets its own, which makes three in a row.
    void columnNamesAreEscapedForPairs_data() {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("escaped");
        QTest::newRow("equals") << "Ref=No"
                                << "Ref\\=No";
        QTest::newRow("colon and backslash") << "a:b\\c"
                                             << "a\\:b\\\\c";
        QTest::newRow("backslash before equals") << "x\\=y"
                                                 << "x\\\\\\=y";
        QTest::newRow("plain") << "Order ID"
                               << "Order ID";
    }
    void columnNamesAreEscapedForPairs() {
        QFETCH(QString, column);
        QFETCH(QString, escaped);
        QCOMPARE(ReconcileDialog::escapeColumn(column), escaped);
    }

    // Percentages lose their trailing zeros and end in a percent sign, while plain amounts keep
    // two decimals. The large value makes sure that a billion is written out in digits and not
    // with an exponent.
    void tolerancesAreWrittenAsTheEngineReadsThem_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("percent");
        QTest::addColumn<QString>("text");
        QTest::newRow("percentage") << 1.25 << true << "1.25%";
        QTest::newRow("half a percent") << 0.5 << true << "0.5%";
        QTest::newRow("whole percent") << 2.0 << true << "2%";
        QTest::newRow("plain one") << 1.0 << false << "1.00";
        QTest::newRow("plain cent") << 0.01 << false << "0.01";
        QTest::newRow("large") << 1000000000.0 << false << "1000000000.00";
    }
    void tolerancesAreWrittenAsTheEngineReadsThem() {
        QFETCH(double, value);
        QFETCH(bool, percent);
        QFETCH(QString, text);
        QCOMPARE(ReconcileDialog::toleranceText(value, percent), text);
    }

    // The time is passed in, so three calls fall in the same second for certain. Each call creates
    // its folder, which is why the next one finds the name taken and moves on to (2) and (3). The
    // slash in "May / bank" becomes an underscore, as it would otherwise split the name into two
    // folders.
    void runsInOneSecondGetNumberedFolders() {
        const QString home = home_.filePath(QStringLiteral("numbered"));
        const QDateTime now(QDate(2026, 5, 31), QTime(23, 59, 58));
        const QString stem = home + QStringLiteral("/May _ bank 2026-05-31 235958");
        QCOMPARE(ReconcileDialog::makeResultsFolder(home, QStringLiteral("May / bank"), now), stem);
        QCOMPARE(ReconcileDialog::makeResultsFolder(home, QStringLiteral("May / bank"), now),
                 stem + QStringLiteral(" (2)"));
        QCOMPARE(ReconcileDialog::makeResultsFolder(home, QStringLiteral("May / bank"), now),
                 stem + QStringLiteral(" (3)"));
        // Without a name the folder is called "reconciliation". It needs no number, because that
        // stem has not been used yet.
        QCOMPARE(ReconcileDialog::makeResultsFolder(home, QString(), now),
                 home + QStringLiteral("/reconciliation 2026-05-31 235958"));
        // The mask keeps just the read bits of group and others, and both must be off: results
        // hold financial rows that other accounts on the machine should not be able to list.
        QCOMPARE(QFileInfo(stem).permissions() & (QFile::ReadOther | QFile::ReadGroup),
                 QFileDevice::Permissions());
    }

    // A regular file stands where a folder is needed, so creation fails even for a user whom
    // permission bits would not stop. The first call has the file as the home itself, the second
    // has it as the parent of the home.
    void aHomeThatCannotHoldFoldersGivesNone() {
        const QString blocker = writeFile(home_.filePath(QStringLiteral("a-file")), "x");
        QVERIFY(ReconcileDialog::makeResultsFolder(blocker, QStringLiteral("x"),
                                                   QDateTime::currentDateTime())
                    .isEmpty());
        QVERIFY(ReconcileDialog::makeResultsFolder(blocker + QStringLiteral("/below"),
                                                   QStringLiteral("x"),
                                                   QDateTime::currentDateTime())
                    .isEmpty());
    }

    // Both missing files are named in one status line, in the order of the form. The key list
    // shows its placeholder because nothing is selected, while the currency list already holds one
    // entry before any column is known.
    void aBlankFormAsksForBothFiles() {
        ReconcileDialog dialog;
        QVERIFY(!mainButton(dialog)->isEnabled());
        QCOMPARE(status(dialog),
                 QStringLiteral("To continue: choose the first file, choose the second file."));
        QCOMPARE(named<QComboBox>(dialog, "keyLeft")->placeholderText(),
                 QStringLiteral("Choose a column"));
        QCOMPARE(named<QComboBox>(dialog, "fxCurrencyLeft")->count(), 1);
    }

    // A confident detection fills the columns, shows the card with "Change…" and folds the
    // column section away; the sides are named after their files.
    void aConfidentDetectionShowsTheCard() {
        ReconcileDialog dialog;
        // Detection has to be finished when setFiles returns: the checks below follow at once and
        // do not wait for events.
        dialog.setFiles(left_, right_);
        QCOMPARE(field(dialog, QStringLiteral("Name of the first file"))->text(),
                 QStringLiteral("Ledger export 2024 03"));
        QCOMPARE(field(dialog, QStringLiteral("Name of the second file"))->text(),
                 QStringLiteral("Bank"));
        QCOMPARE(named<QComboBox>(dialog, "keyLeft")->currentText(), QStringLiteral("Ref=No"));
        QCOMPARE(named<QComboBox>(dialog, "amountRight")->currentText(), QStringLiteral("Amount"));
        QCOMPARE(named<QComboBox>(dialog, "dateLeft")->currentText(), QStringLiteral("Booked"));
        // Compares the item's data and not its label. The same word is what the run's command line
        // passes after --key-normalize.
        QCOMPARE(named<QComboBox>(dialog, "keyNormalize")->currentData().toString(),
                 QStringLiteral("exact"));
        auto* card = dialog.findChild<MatchCard*>();
        QVERIFY(card->isVisibleTo(&dialog));
        QVERIFY(card->changeButton()->isVisibleTo(&dialog));
        // The card's button and the column section take turns: while the button is offered the
        // section is folded, and the click further down swaps the two.
        QVERIFY(!named<QWidget>(dialog, "lineUp")->isVisibleTo(&dialog));
        const QString text = card->text()->text();
        // The card holds rich text, so the expected string contains the closing bold tag. A change
        // in markup alone is enough to fail this check.
        QVERIFY2(text.contains(QStringLiteral("Rows are matched on Ref=No ↔ Reference</b> "
                                              "(exactly the same text) · 100.0% of IDs")),
                 qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Dates Booked ↔ Date on the same day")));
        QVERIFY(text.contains(QStringLiteral("Amounts Total ↔ Amount agree on 100.0%")));
        QCOMPARE(named<QLabel>(dialog, "fit")->text(), QStringLiteral("100.0% paired"));
        QVERIFY(mainButton(dialog)->isEnabled());
        QCOMPARE(status(dialog), QStringLiteral("Results open as soon as it's done. Your files "
                                                "stay on this computer."));
        QTest::mouseClick(card->changeButton(), Qt::LeftButton);
        QVERIFY(named<QWidget>(dialog, "lineUp")->isVisibleTo(&dialog));
        QVERIFY(!card->changeButton()->isVisibleTo(&dialog));
    }

    // The example rows show a value of each side; a column without values shows a dash.
    void examplesShowAValueOfEachSide() {
        ReconcileDialog dialog;
        dialog.setFiles(left_, right_);
        // Several example labels share the name "eg"; the first one found belongs to the key
        // columns. Both sides show INV-0001, the first data row.
        QLabel* keyExample = named<QLabel>(dialog, "eg");
        QCOMPARE(keyExample->text(), QStringLiteral("e.g.  INV-0001   ↔   INV-0001"));
        QCheckBox* byName = nullptr;
        for (QCheckBox* box : dialog.findChildren<QCheckBox*>())
            if (box->text().startsWith(QLatin1String("Also pair"))) byName = box;
        byName->setChecked(true);
        QComboBox* namesLeft = list(dialog, QStringLiteral("Names, first file"));
        QComboBox* namesRight = list(dialog, QStringLiteral("Names, second file"));
        // Note has no value in any row, so its side must show the dash, while Memo gives "x". All
        // example labels are collected first because this row is not the one a lookup by name
        // returns.
        choose(namesLeft, QStringLiteral("Note"));
        choose(namesRight, QStringLiteral("Memo"));
        QStringList shown;
        for (QLabel* label : dialog.findChildren<QLabel*>(QStringLiteral("eg")))
            shown << label->text();
        QVERIFY2(shown.contains(QStringLiteral("e.g.  –   ↔   x")), qPrintable(shown.join('|')));
    }

    // Every problem the form can have, each from a form that is otherwise complete.
    void problemsAreListedAndBlockTheRun_data() {
        // The first column is a tag that the test's if-chain turns into an edit of the form. A new
        // row needs a branch with the same tag; without one the form stays complete and the check
        // for a disabled button fails.
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("problem");
        QTest::newRow("names differ only in capitals") << "names"
                                                       << "give the two files different names";
        QTest::newRow("one date column") << "one date"
                                         << "pick the date column in both files, or neither";
        QTest::newRow("date is the amount")
            << "date is amount"
            << "use a date column for the dates, not the amount column";
        QTest::newRow("fx file without rates file") << "fx file"
                                                    << "choose the rates file for the first file";
        QTest::newRow("fx fixed without currencies")
            << "fx fixed"
            << "enter the 3-letter currencies for the second file";
        QTest::newRow("fx fixed with a zero rate") << "fx zero"
                                                   << "enter a rate above zero for the first file";
        QTest::newRow("fx file without a date")
            << "fx no date"
            << "pick the date that sets the rate for the first file";
        QTest::newRow("fx file without a source")
            << "fx no from"
            << "enter the currency of the first file, or pick its currency column";
    }
    // Starts from a form that can run, checked before the change, so whatever blocks it afterwards
    // comes from the one edit.
    void problemsAreListedAndBlockTheRun() {
        QFETCH(QString, change);
        QFETCH(QString, problem);
        ReconcileDialog dialog;
        dialog.setFiles(left_, right_);
        QVERIFY(mainButton(dialog)->isEnabled());
        // Fills all currency fields of one side. The side is the suffix of the object names, so
        // "fxMode" and "Left" give "fxModeLeft". The mode is chosen by item data, which does not
        // depend on the label shown. The joined name is a temporary that lives until the end of
        // its statement, long enough for the lookup.
        auto fx = [&](const char* side, const QString& mode, const QString& from, const QString& to,
                      const QString& rate, const QString& file) {
            QComboBox* modeList =
                named<QComboBox>(dialog, (QByteArray("fxMode") + side).constData());
            modeList->setCurrentIndex(modeList->findData(mode));
            named<QLineEdit>(dialog, (QByteArray("fxFrom") + side).constData())->setText(from);
            named<QLineEdit>(dialog, (QByteArray("fxTo") + side).constData())->setText(to);
            named<QLineEdit>(dialog, (QByteArray("fxRate") + side).constData())->setText(rate);
            named<QLineEdit>(dialog, (QByteArray("fxFile") + side).constData())->setText(file);
        };
        // "Bank" and " bank" count as the same name, so the comparison has to ignore both capitals
        // and surrounding spaces.
        if (change == QLatin1String("names")) {
            field(dialog, QStringLiteral("Name of the first file"))
                ->setText(QStringLiteral("Bank"));
            field(dialog, QStringLiteral("Name of the second file"))
                ->setText(QStringLiteral(" bank"));
        } else if (change == QLatin1String("one date")) {
            // Entry 0 stands for no date column. The left date stays set, which leaves the pair
            // half filled.
            named<QComboBox>(dialog, "dateRight")->setCurrentIndex(0);
        } else if (change == QLatin1String("date is amount")) {
            choose(named<QComboBox>(dialog, "dateLeft"), QStringLiteral("Total"));
        } else if (change == QLatin1String("fx file")) {
            fx("Left", QStringLiteral("file"), QStringLiteral("EUR"), QStringLiteral("USD"), {},
               {});
        } else if (change == QLatin1String("fx fixed")) {
            // "EU" is one letter short and the rest is valid, so the currencies are the single
            // complaint.
            fx("Right", QStringLiteral("fixed"), QStringLiteral("EU"), QStringLiteral("USD"),
               QStringLiteral("1.1"), {});
        } else if (change == QLatin1String("fx zero")) {
            // The lower-case codes are accepted here, which leaves the zero rate as the one
            // problem.
            fx("Left", QStringLiteral("fixed"), QStringLiteral("eur"), QStringLiteral("usd"),
               QStringLiteral("0,000"), {});
        } else if (change == QLatin1String("fx no date")) {
            // Both dates are cleared, since clearing one would raise the problem of a half-filled
            // pair as well. The other rows that use a rates file keep their date columns and get
            // no complaint about the rate's date.
            named<QComboBox>(dialog, "dateLeft")->setCurrentIndex(0);
            named<QComboBox>(dialog, "dateRight")->setCurrentIndex(0);
            fx("Left", QStringLiteral("file"), QStringLiteral("EUR"), QStringLiteral("USD"), {},
               QStringLiteral("/rates.csv"));
        } else if (change == QLatin1String("fx no from")) {
            // The rates path is filled in but the test creates no such file: at this stage the
            // form asks for a path, and the missing currency is all it reports.
            fx("Left", QStringLiteral("file"), QString(), QStringLiteral("USD"), {},
               QStringLiteral("/rates.csv"));
        }
        QVERIFY(!mainButton(dialog)->isEnabled());
        // Compares the whole line, so a second problem, which would be listed after a comma, fails
        // the test too.
        QCOMPARE(status(dialog), QStringLiteral("To continue: %1.").arg(problem));
        QVERIFY(!dialog.problems().isEmpty());
    }

    // The command line as the engine must read it: labels as typed, escaped pairs, the
    // tolerances' suffixes and every option in its place.
    void theRunCommandLineCarriesEveryChoice() {
        ReconcileDialog dialog;
        dialog.setFiles(left_, right_);
        // The leading dash tests that a label is joined to its option with an equals sign. As a
        // separate argument, "-Ledger" could be taken for an option.
        field(dialog, QStringLiteral("Name of the first file"))->setText(QStringLiteral("-Ledger"));
        named<QDoubleSpinBox>(dialog, "")->setValue(1.25);
        QCheckBox* percent = nullptr;
        for (QCheckBox* box : dialog.findChildren<QCheckBox*>())
            if (box->text() == QLatin1String("as a percentage")) percent = box;
        percent->setChecked(true);
        // Only the right side's day order is set, so the expected list has --dayfirst-right and
        // nothing for the left.
        named<QComboBox>(dialog, "dayFirstRight")->setCurrentIndex(1);
        QComboBox* mode = named<QComboBox>(dialog, "fxModeRight");
        mode->setCurrentIndex(mode->findData(QStringLiteral("fixed")));
        // These values are typed untidily on purpose: lower case, a trailing space and a decimal
        // comma. They must arrive as EUR->USD=1.087.
        named<QLineEdit>(dialog, "fxFromRight")->setText(QStringLiteral("eur"));
        named<QLineEdit>(dialog, "fxToRight")->setText(QStringLiteral("usd "));
        named<QLineEdit>(dialog, "fxRateRight")->setText(QStringLiteral("1,087"));
        choose(named<QComboBox>(dialog, "fxCurrencyRight"), QStringLiteral("Memo"));
        field(dialog, QStringLiteral("Save as a recipe"))->setText(QStringLiteral("  May run "));
        QVERIFY(dialog.problems().isEmpty());
        // The order of the arguments is compared too. In the key option the escaped equals sign
        // belongs to "Ref=No" and the next one separates the columns. The amount tolerance ends in
        // a percent sign and the date tolerance in "d" for days, here 0d. The spaces around the
        // recipe name are gone.
        QCOMPARE(dialog.runArguments(QStringLiteral("/out")),
                 QStringList({"run", left_, right_, "--format", "parquet", "--out", "/out",
                              "--left-label=-Ledger", "--right-label=Bank",
                              "--key=Ref\\=No=Reference", "--key-normalize", "exact",
                              "--compare=Total=Amount:1.25%", "--compare-date=Booked=Date:0d",
                              "--dayfirst-right", "yes", "--fx-right=EUR->USD=1.087",
                              "--fx-currency-right=Memo", "--save=May run"}));
    }

    // Two ID columns that each pair every row, but different rows: the engine asks which.
    void aKeyQuestionOpensTheColumns() {
        QByteArray l = "Order,Invoice,Total\n", r = "Ref,Beleg,Amount\n";
        const int n = 60;
        // Order and Ref agree row by row, amounts included. Invoice and Beleg hold the same set of
        // values, but shifted by one row, so pairing on them joins rows whose amounts differ by 1.
        for (int i = 0; i < n; ++i) {
            const QByteArray amount = QByteArray::number(10 + i) + ".00\n";
            l += "A" + QByteArray::number(1000 + i) + ",R" + QByteArray::number(5000 + i * 7) +
                 "," + amount;
            // The remainder applies before the multiplication: the last right row, i = 59, gives
            // 60 % 60 * 7 = 0 and so R5000, the first left value. Without the wrap one ID on each
            // side would find no partner and the two candidates would no longer be equally
            // complete.
            r += "A" + QByteArray::number(1000 + i) + ",R" +
                 QByteArray::number(5000 + (i + 1) % n * 7) + "," + amount;
        }
        ReconcileDialog dialog;
        dialog.setFiles(writeFile(home_.filePath(QStringLiteral("in/q-left.csv")), l),
                        writeFile(home_.filePath(QStringLiteral("in/q-right.csv")), r));
        auto* card = dialog.findChild<MatchCard*>();
        QVERIFY(card->isVisibleTo(&dialog));
        // A question uses the same card as a confident detection, told apart by this property. The
        // columns stay open below it, so there is nothing for a "Change…" button to do.
        QCOMPARE(card->property("kind").toString(), QStringLiteral("question"));
        QVERIFY(card->text()->text().endsWith(
            QStringLiteral("<b>Not sure these are the right ID columns.</b> Check them below "
                           "before you run.")));
        QVERIFY(named<QWidget>(dialog, "lineUp")->isVisibleTo(&dialog));
        QVERIFY(!card->changeButton()->isVisibleTo(&dialog));
    }

    // Without a key the engine leaves the columns to the person, starting from the guess
    // made from the headers.
    void noDetectedKeyLeavesTheHeaderGuess() {
        ReconcileDialog dialog;
        dialog.setFiles(example("payouts.csv"), example("bank.csv"));
        // No card appears without a detected key, so the column section must be open from the
        // start.
        QVERIFY(!dialog.findChild<MatchCard*>()->isVisibleTo(&dialog));
        QVERIFY(named<QWidget>(dialog, "lineUp")->isVisibleTo(&dialog));
        QCOMPARE(named<QComboBox>(dialog, "keyLeft")->currentText(), QStringLiteral("Order ID"));
        QCOMPARE(named<QComboBox>(dialog, "keyRight")->currentText(), QStringLiteral("Referenz"));
        // "Payout Date" is the first header that says "payout"; only the values would know.
        QCOMPARE(named<QComboBox>(dialog, "amountLeft")->currentText(),
                 QStringLiteral("Payout Date"));
        QCOMPARE(named<QComboBox>(dialog, "amountRight")->currentText(), QStringLiteral("Betrag"));
        QCOMPARE(list(dialog, QStringLiteral("Names, first file"))->currentText(),
                 QStringLiteral("Customer"));
    }

    void aFileThatCannotBeReadKeepsTheEarlierOne() {
        ReconcileDialog dialog;
        dialog.setFile(true, left_);
        const QString bad =
            writeFile(home_.filePath(QStringLiteral("in/broken.xlsx")), "not a zip");
        // Plain text under an .xlsx name cannot be opened as a workbook, which is a zip archive.
        // The failed load must leave path and side name alone and show an error.
        dialog.setFile(true, bad);
        QCOMPARE(dialog.firstPath(), left_);
        QVERIFY(!errorText(dialog).isEmpty());
        QCOMPARE(field(dialog, QStringLiteral("Name of the first file"))->text(),
                 QStringLiteral("Ledger export 2024 03"));
    }

    void aTypedNameIsKeptForTheNextFile() {
        ReconcileDialog dialog;
        dialog.setFile(false, right_);
        QLineEdit* name = field(dialog, QStringLiteral("Name of the second file"));
        name->clear();
        // Real key events are needed here: a line edit emits textEdited for typing but not for
        // setText, so this is how a form can tell a person's name from one it filled in itself.
        QTest::keyClicks(name, QStringLiteral("Bank account"));
        dialog.setFile(false, example("bank.csv"));
        QCOMPARE(dialog.secondPath(), example("bank.csv"));
        QCOMPARE(name->text(), QStringLiteral("Bank account"));
    }

    void aResultsHomeThatCannotBeWrittenRunsNothing() {
        const QString blocker = writeFile(home_.filePath(QStringLiteral("not-a-folder")), "x");
        // The results home is a regular file, so no run folder can be created in it. The run must
        // stop before the form is accepted, with the path in the message.
        qputenv("QUORVEL_RESULTS_DIR", blocker.toUtf8());
        ReconcileDialog dialog;
        dialog.setFiles(left_, right_);
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        QTest::mouseClick(mainButton(dialog), Qt::LeftButton);
        // Put back before the checks, because a failed QCOMPARE leaves the slot at once and later
        // tests would inherit the blocked path.
        qputenv("QUORVEL_RESULTS_DIR", home_.filePath(QStringLiteral("results")).toUtf8());
        QCOMPARE(accepted.count(), 0);
        QCOMPARE(errorText(dialog),
                 QStringLiteral("Can't write to %1. Check that the folder exists "
                                "and isn't read-only or full.")
                     .arg(blocker));
    }

    // A run the engine refuses leaves no folder behind and the form as it was.
    void aFailedRunLeavesNoFolder() {
        const QString home = home_.filePath(QStringLiteral("failed"));
        qputenv("QUORVEL_RESULTS_DIR", home.toUtf8());
        const QString gone = home_.filePath(QStringLiteral("in/gone.csv"));
        // The form reads this copy while it exists and the copy is then deleted, so the form is
        // complete but the engine finds no first file. Working on a copy keeps left_ for the other
        // tests.
        QFile::copy(left_, gone);
        ReconcileDialog dialog;
        dialog.setFiles(gone, right_);
        QFile::remove(gone);
        QTest::mouseClick(mainButton(dialog), Qt::LeftButton);
        qputenv("QUORVEL_RESULTS_DIR", home_.filePath(QStringLiteral("results")).toUtf8());
        QVERIFY(!errorText(dialog).isEmpty());
        // The list is also empty if the home was never created, so either way no run folder is
        // left. The path and the enabled button then show that the person can try again.
        QCOMPARE(QDir(home).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
        QCOMPARE(dialog.firstPath(), gone);
        QVERIFY(dialog.resultsDir().isEmpty());
        QVERIFY(mainButton(dialog)->isEnabled());
    }

    // From two example files to the folder the engine wrote, through the buttons.
    void aReviewOfTheExamplesWritesItsFolder() {
        // This is the results home set in initTestCase, so the test depends on the earlier ones
        // having restored the variable.
        const QString home = home_.filePath(QStringLiteral("results"));
        ReconcileDialog dialog;
        dialog.setFiles(example("payouts.csv"), example("bank.csv"));
        choose(named<QComboBox>(dialog, "keyRight"), QStringLiteral("Referenz"));
        // Corrects the header guess, which takes "Payout Date" for the amount in this file.
        choose(named<QComboBox>(dialog, "amountLeft"), QStringLiteral("Net Payout"));
        choose(named<QComboBox>(dialog, "dateLeft"), QStringLiteral("Payout Date"));
        choose(named<QComboBox>(dialog, "dateRight"), QStringLiteral("Buchungstag"));
        named<QSpinBox>(dialog, "dateTolerance")->setValue(3);
        field(dialog, QStringLiteral("Name of the first file"))->setText(QStringLiteral("Shop"));
        field(dialog, QStringLiteral("Save as a recipe"))->setText(QStringLiteral("Shop vs bank"));
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        QTest::mouseClick(mainButton(dialog), Qt::LeftButton);
        // The click returns after the engine has finished and the form was accepted, so the count
        // can be checked without waiting.
        QCOMPARE(accepted.count(), 1);
        const QString dir = dialog.resultsDir();
        // The folder is named after the recipe, followed by the time of the run; "20" is the start
        // of the year.
        QVERIFY(dir.startsWith(home + QStringLiteral("/Shop vs bank 20")));
        QFile file(dir + QStringLiteral("/summary.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject summary =
            QJsonDocument::fromJson(file.readAll()).object().value("summary").toObject();
        QCOMPARE(summary.value("left_label").toString(), QStringLiteral("Shop"));
        QCOMPARE(summary.value("right_label").toString(), QStringLiteral("Bank"));
        QVERIFY(summary.value("matched").toInteger() > 0);
        // The four tables are checked by name, since a folder without one of them would be an
        // incomplete result.
        for (const char* pile : {"matched", "different", "left_only", "right_only"})
            QVERIFY2(QFile::exists(dir + "/" + pile + ".parquet"), pile);
        QVERIFY(QFile::exists(dir + QStringLiteral("/report.html")));

        // The recipe it saved is offered by the next form and run by name alone.
        ReconcileDialog next;
        next.loadRecipe(QStringLiteral("Shop vs bank"));
        // The list of saved recipes arrives in the background, so this polls until the recipe is
        // selected.
        QTRY_COMPARE(list(next, QStringLiteral("Saved recipe"))->currentText(),
                     QStringLiteral("Shop vs bank"));
        next.setFiles(example("payouts.csv"), example("bank.csv"));
        QCOMPARE(status(next), QStringLiteral("Uses the settings saved in “Shop vs bank”."));
        QVERIFY(!named<QWidget>(next, "lineUp")->isEnabled());
        // A recipe replaces all column, tolerance and label options; the files, the format and the
        // output folder are what remains.
        QCOMPARE(next.runArguments(QStringLiteral("/o")),
                 QStringList({"run", example("payouts.csv"), example("bank.csv"), "--format",
                              "parquet", "--out", "/o", "--recipe=Shop vs bank"}));
        // With a recipe the names need not differ.
        field(next, QStringLiteral("Name of the second file"))->setText(QStringLiteral("Payouts"));
        // Both sides are now called "Payouts", the first one after its file. Without a recipe this
        // would block the run.
        QVERIFY(mainButton(next)->isEnabled());
    }

    // The engine reads the escaped key back as the column it names.
    void anEscapedColumnReachesTheEngineWhole() {
        ReconcileDialog dialog;
        dialog.setFiles(left_, right_);
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        QTest::mouseClick(mainButton(dialog), Qt::LeftButton);
        QCOMPARE(accepted.count(), 1);
        QFile file(dialog.resultsDir() + QStringLiteral("/summary.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
        const QJsonObject key =
            root.value("recipe").toObject().value("keys").toArray().first().toObject();
        // The engine stores the key it understood in summary.json. Had it split at the first
        // equals sign, the left column would be "Ref". The matched count of 60 then shows that the
        // right columns were really compared.
        QCOMPARE(key.value("left").toString(), QStringLiteral("Ref=No"));
        QCOMPARE(key.value("right").toString(), QStringLiteral("Reference"));
        QCOMPARE(root.value("summary").toObject().value("matched").toInteger(), 60);
    }

    // Switches one form to embedded and back, so both directions are covered. Embedded, it has no
    // Cancel button and no minimum width, so the page around it decides the size.
    void theEmbeddedFormReviews() {
        ReconcileDialog dialog;
        dialog.setEmbedded(true);
        QCOMPARE(mainButton(dialog)->text(), QStringLiteral("Review"));
        QVERIFY(!mainButton(dialog)->icon().isNull());
        QCOMPARE(dialog.minimumWidth(), 0);
        auto cancelShown = [&dialog] {
            for (QPushButton* button : dialog.findChildren<QPushButton*>())
                if (button->text() == QLatin1String("Cancel")) return button->isVisibleTo(&dialog);
            return false;
        };
        dialog.show();
        QVERIFY(!cancelShown());
        dialog.setEmbedded(false);
        dialog.show();
        QCOMPARE(mainButton(dialog)->text(), QStringLiteral("Reconcile"));
        QVERIFY(cancelShown());
    }
};

// Creates the application object and runs the class. The .moc include after it is needed because a
// class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(ReconcileDialogTest)
#include "reconciledialog_test.moc"
