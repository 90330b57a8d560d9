/*
 * Builds the Settings page from top to bottom and stores a change as soon as a control reports it.
 * The constructor calls one build method per section; each adds its controls to the shared column
 * and connects them to the engine or theme functions that hold the setting. The page keeps no copy
 * of the settings: the refresh methods and the limit boxes read them again after an action that
 * may have changed them. Controls get their first value before they are connected, or with their
 * signals blocked, so that showing a setting doesn't store it. The free function at the end starts
 * the program again for a new language.
 */
#include "settingspage.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <cmath>

#include "cache.h"
#include "engine_events.h"
#include "engine_limits.h"
#include "engine_stores.h"
#include "mainwindow.h"
#include "openlocalpath.h"
#include "theme.h"
#include "translations.h"
#include "welcomepage.h"

namespace {

// The limits for the two spin boxes, which the stored settings may lie outside of. The upper
// memory bound is 4 TB, as 4 x 1024 x 1024 MB.
constexpr int MIN_MEMORY_MB = 4096;
constexpr int MAX_MEMORY_MB = 4194304;
// Seven days: 7 x 24 x 60 minutes.
constexpr int MAX_MINUTES = 10080;
const char* const VERSION = "0.1.0";

// Plain text matters because several notes contain folder paths, and a path with "<" or "&" could
// otherwise be taken for markup.
QLabel* note(const QString& text, QWidget* parent, const char* name = "muted") {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// The icon is drawn in the theme's ink colour of the moment, so it has to be drawn again when the
// theme changes. The button is the context of the connection, which ends with it, and so the
// captured pointer is never used after the button is gone.
QPushButton* folderButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    const auto paint = [button] {
        button->setIcon(
            theme::icon(QStringLiteral("folder-open"), theme::color(theme::Ink), 16, 1.8));
    };
    paint();
    QObject::connect(theme::notifier(), &theme::Notifier::changed, button, paint);
    return button;
}

// The stretch at the end takes up the spare width and keeps the buttons together at the start of
// the row. Adding the row to the panel hands over its ownership.
QHBoxLayout* buttonRow(QVBoxLayout* panel, std::initializer_list<QPushButton*> buttons) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    for (QPushButton* button : buttons) row->addWidget(button);
    row->addStretch(1);
    panel->addLayout(row);
    return row;
}

// Clamped as a 64-bit number before the cast, so a huge stored value can't wrap around. A stored
// 2048 MB is shown as 4096; showing it doesn't change what is stored.
int shownMemory(const engine::LimitSettings& limits) {
    return static_cast<int>(std::clamp<qint64>(limits.memoryMb, MIN_MEMORY_MB, MAX_MEMORY_MB));
}

// Part minutes are rounded up, so 0.5 is shown as 1 and 90.2 as 91. The clamp works on doubles and
// comes before the cast, because a double too large for an int has no defined result.
int shownMinutes(const engine::LimitSettings& limits) {
    return static_cast<int>(std::clamp(std::ceil(limits.minutes), 1.0, double(MAX_MINUTES)));
}

QSpinBox* limitBox(const char* name, int low, int high, const QString& suffix, QWidget* parent) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setRange(low, high);
    box->setSuffix(suffix);
    // Without keyboard tracking the box reports a typed value when editing ends. Typing 120 would
    // otherwise store 1 and 12 on the way.
    box->setKeyboardTracking(false);
    box->setMinimumWidth(150);
    return box;
}

}  // namespace

// The window is both the Qt parent, which deletes the page, and the target that some of the
// buttons act on. The order of the build calls is the order of the sections on the page.
SettingsPage::SettingsPage(MainWindow* window) : QWidget(window), window_(window) {
    QVBoxLayout* column = theme::pageScaffold(this, tr("Settings"), QString());
    buildAppearance(column);
    buildLanguage(column);
    buildSharedLibrary(column);
    buildResults(column);
    buildLimits(column);
    buildYourData(column);
    QVBoxLayout* about = theme::pageSection(this, column, tr("ABOUT"));
    about->addWidget(
        note(tr("Quorvel %1. Everything runs on this computer; files are never uploaded.")
                 .arg(QLatin1String(VERSION)),
             this));
    column->addStretch(1);
}

void SettingsPage::buildAppearance(QVBoxLayout* column) {
    QVBoxLayout* panel = theme::pageSection(this, column, tr("APPEARANCE"));
    auto* group = new QButtonGroup(this);
    const std::pair<QString, theme::Appearance> choices[] = {
        {tr("Light"), theme::Appearance::Light},
        {tr("Dark"), theme::Appearance::Dark},
        {tr("Same as this computer"), theme::Appearance::System}};
    for (const auto& [text, mode] : choices) {
        auto* choice = new QRadioButton(text, this);
        choice->setObjectName(QStringLiteral("appearanceChoice"));
        choice->setProperty("mode", static_cast<int>(mode));
        group->addButton(choice);
        panel->addWidget(choice);
        // A change of choice toggles two buttons, the old one off and the new one on. Acting on
        // the "on" alone sets the appearance once.
        connect(choice, &QRadioButton::toggled, this, [mode](bool on) {
            if (on) theme::setAppearance(mode);
        });
    }
    // Blocking each button's signals while it is set keeps a theme change from calling
    // setAppearance again from inside its own notification. The mode is read back from the
    // property stored on each button.
    const auto check = [group] {
        for (QAbstractButton* choice : group->buttons()) {
            const QSignalBlocker block(choice);
            choice->setChecked(choice->property("mode").toInt() ==
                               static_cast<int>(theme::appearance()));
        }
    };
    check();
    // The rail's toggle changes the appearance too; the choice here follows it.
    connect(theme::notifier(), &theme::Notifier::changed, this, check);
}

void SettingsPage::buildLanguage(QVBoxLayout* column) {
    QVBoxLayout* panel = theme::pageSection(this, column, tr("LANGUAGE"));
    auto* group = new QButtonGroup(this);
    // "auto" stands first and is stored like a language code. If the stored setting is not in this
    // list, no button is checked.
    QStringList codes = {QStringLiteral("auto")};
    codes << engine::availableLanguages();
    const QString stored = engine::languageSetting();
    auto* restart = new QPushButton(tr("Restart now"), this);
    restart->setObjectName(QStringLiteral("restartNow"));
    for (const QString& code : codes) {
        auto* choice =
            new QRadioButton(code == QLatin1String("auto") ? tr("Same as this computer")
                                                           : engine::languageDisplayName(code),
                             this);
        choice->setObjectName(QStringLiteral("languageChoice"));
        choice->setProperty("language", code);
        // Set before the toggled signal is connected, so that building the page doesn't write the
        // setting.
        choice->setChecked(code == stored);
        group->addButton(choice);
        panel->addWidget(choice);
        connect(choice, &QRadioButton::toggled, this, [code, restart](bool on) {
            if (!on) return;
            // The setting is stored before the two languages are compared, so that the restart
            // button can come and go with the choice just made.
            engine::setLanguageSetting(code);
            restart->setVisible(engine::uiLanguage() != engine::interfaceLanguage());
        });
    }
    // Also decided once while building, because a language chosen earlier may still be waiting for
    // a restart when this page is made.
    restart->setVisible(engine::uiLanguage() != engine::interfaceLanguage());
    connect(restart, &QPushButton::clicked, this, [this] { restartApplication(window_); });
    buttonRow(panel, {restart});
    panel->addWidget(note(tr("A new language is used the next time Quorvel starts."), this));
}

void SettingsPage::buildSharedLibrary(QVBoxLayout* column) {
    QVBoxLayout* panel = theme::pageSection(this, column, tr("SHARED LIBRARY"));
    panel->addWidget(note(tr("One folder of recipes for a whole team, on a network share or a "
                             "shared drive: Quorvel reads and saves every recipe there."),
                          this, "sharedLibraryNote"));
    // This label and the clear button must exist before refreshSharedLibrary runs at the end of
    // this method, since it fills the one and shows or hides the other.
    libraryPath_ = note(QString(), this, "sharedLibraryPath");
    panel->addWidget(libraryPath_);
    QPushButton* choose = folderButton(tr("Choose folder…"), this);
    choose->setObjectName(QStringLiteral("chooseSharedLibrary"));
    clearLibrary_ = new QPushButton(tr("Stop using it"), this);
    clearLibrary_->setObjectName(QStringLiteral("clearSharedLibrary"));
    buttonRow(panel, {choose, clearLibrary_});
    connect(choose, &QPushButton::clicked, this, [this] {
        // The dialog opens at the folder in use, or at the documents folder when none is set.
        QString start = engine::sharedLibraryFolder();
        if (start.isEmpty())
            start = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        const QString folder =
            QFileDialog::getExistingDirectory(this, tr("Shared library folder"), start);
        // A cancelled dialog returns an empty path, and the present setting stays as it is.
        if (folder.isEmpty()) return;
        QString message;
        if (!engine::setSharedLibrary(folder, &message))
            QMessageBox::warning(this, tr("Shared library"), message);
        // Runs after a refusal as well, so the page shows the folder that is really in force and
        // not the one picked.
        refreshSharedLibrary();
    });
    connect(clearLibrary_, &QPushButton::clicked, this, [this] {
        engine::clearSharedLibrary();
        refreshSharedLibrary();
    });
    // Brings the section up to date after changes made elsewhere. The signal doesn't say here what
    // changed, so the setting is simply read again.
    connect(engine::Events::instance(), &engine::Events::changed, this,
            &SettingsPage::refreshSharedLibrary);
    refreshSharedLibrary();
}

void SettingsPage::refreshSharedLibrary() {
    const QString folder = engine::sharedLibraryFolder();
    QString text = folder.isEmpty()
                       ? tr("No folder: recipes are kept on this computer.")
                       : tr("Recipes are kept in %1").arg(QDir::toNativeSeparators(folder));
    // A share that is not mounted looks like a missing folder; say so rather than let the
    // recipes seem to vanish.
    if (!folder.isEmpty() && !QFileInfo(folder).isDir())
        text += QLatin1Char('\n') +
                tr("The folder can't be reached now: check that the shared drive is connected.");
    libraryPath_->setText(text);
    // Depends on the setting and not on whether the folder can be reached, so a share that is gone
    // for good can still be given up.
    clearLibrary_->setVisible(!folder.isEmpty());
}

void SettingsPage::buildResults(QVBoxLayout* column) {
    QVBoxLayout* panel = theme::pageSection(this, column, tr("RESULTS"));
    panel->addWidget(note(
        tr("Reviews are saved in %1").arg(QDir::toNativeSeparators(WelcomePage::resultsHome())),
        this, "resultsHomeNote"));
    QPushButton* open = folderButton(tr("Open folder"), this);
    open->setObjectName(QStringLiteral("openResultsHome"));
    auto* previous = new QPushButton(tr("Open previous results…"), this);
    previous->setObjectName(QStringLiteral("openPreviousResults"));
    buttonRow(panel, {open, previous});
    connect(open, &QPushButton::clicked, this, [this] {
        const QString home = WelcomePage::resultsHome();
        // The folder may not exist before the first review is saved. mkpath creates it with its
        // parents and does nothing when it is already there.
        QDir().mkpath(home);
        engine::openLocalPath(home, this);
    });
    connect(previous, &QPushButton::clicked, window_, &MainWindow::openResultsDialog);

    cacheNote_ = note(QString(), this, "cacheNote");
    panel->addWidget(cacheNote_);
    auto* clear = new QPushButton(tr("Clear cache"), this);
    clear->setObjectName(QStringLiteral("clearCache"));
    buttonRow(panel, {clear});
    connect(clear, &QPushButton::clicked, this, [this] {
        // The usage is read after clearing, so it counts what was kept. The number deleted is
        // mentioned just when copies remain; with none left, the refreshed note already says 0.
        const int deleted = engine::clearCache();
        const engine::CacheUsage usage = engine::cacheUsage();
        refreshCacheNote(usage.copies > 0 ? tr("Deleted: %n. Files opened since Quorvel started "
                                               "are kept until it closes.",
                                               nullptr, deleted)
                                          : QString());
    });
    refreshCacheNote();
}

// tr puts the number of copies in place of %n and picks the plural form by it; arg then fills %1
// with the size. The size follows the interface language, so its decimal sign matches the text
// around it. The tail is used for this one display and is gone at the next refresh.
void SettingsPage::refreshCacheNote(const QString& tail) {
    const engine::CacheUsage usage = engine::cacheUsage();
    QString text =
        tr("Opening a file keeps a cleaned copy on this computer while Quorvel is open, and "
           "deletes it when the last open Quorvel closes. Clear cache keeps the copies of files "
           "open now. Copies kept now: %n (%1). Quorvel does not encrypt your files, the copies "
           "it makes while you work, or the results it writes. If this computer could be lost "
           "or taken, turn on your system's disk encryption (BitLocker, FileVault, LUKS).",
           nullptr, usage.copies)
            .arg(QLocale(engine::interfaceLanguage()).formattedDataSize(usage.bytes, 2));
    if (!tail.isEmpty()) text += QLatin1Char(' ') + tail;
    cacheNote_->setText(text);
}

void SettingsPage::buildLimits(QVBoxLayout* column) {
    QVBoxLayout* panel = theme::pageSection(this, column, tr("LIMITS"));
    panel->addWidget(note(tr("A file that needs more memory or more time than this is stopped "
                             "with a message, so a damaged or hostile file can't take over the "
                             "computer. Raise a limit if you work with very large files."),
                          this));
    const engine::LimitSettings limits = engine::currentLimits();
    memory_ = limitBox("limitMemory", MIN_MEMORY_MB, MAX_MEMORY_MB, tr(" MB"), this);
    memory_->setSingleStep(256);
    // Both values are set before storeLimits is connected further down. Otherwise opening the page
    // would save the clamped and rounded values over the stored ones.
    memory_->setValue(shownMemory(limits));
    minutes_ = limitBox("limitMinutes", 1, MAX_MINUTES, tr(" min"), this);
    minutes_->setValue(shownMinutes(limits));
    for (const auto& [text, box] :
         {std::pair{tr("Memory limit"), memory_}, std::pair{tr("Time limit"), minutes_}}) {
        auto* row = new QHBoxLayout;
        auto* label = new QLabel(text, this);
        label->setBuddy(box);
        label->setMinimumWidth(140);
        row->addWidget(label);
        row->addWidget(box);
        row->addStretch(1);
        panel->addLayout(row);
        // Both boxes lead to the same slot, which saves the pair. Changing one therefore also
        // stores the other as shown: after a stored 2048 MB, a new time limit saves 4096 MB with
        // it.
        connect(box, &QSpinBox::valueChanged, this, &SettingsPage::storeLimits);
    }
    const engine::LimitSettings defaults = engine::defaultLimits();
    panel->addWidget(note(tr("Default: %1 MB (half of this computer's memory, at least 4 GB) "
                             "and %2 minutes.")
                              .arg(defaults.memoryMb)
                              .arg(defaults.minutes),
                          this));
    auto* reset = new QPushButton(tr("Reset to defaults"), this);
    reset->setObjectName(QStringLiteral("limitsReset"));
    buttonRow(panel, {reset});
    connect(reset, &QPushButton::clicked, this, [this] {
        engine::resetLimits();
        const engine::LimitSettings now = engine::defaultLimits();
        // The blockers keep setValue from reaching storeLimits, which would save the defaults as
        // chosen limits right after resetLimits dropped the chosen ones.
        const QSignalBlocker blockMemory(memory_), blockMinutes(minutes_);
        memory_->setValue(shownMemory(now));
        minutes_->setValue(shownMinutes(now));
    });
}

// When saving fails the boxes keep the number entered, so it can differ from the stored limit
// until the next change that succeeds. The cast is needed because braces don't allow an int to
// become a double implicitly.
void SettingsPage::storeLimits() {
    QString message;
    if (!engine::saveLimits({memory_->value(), static_cast<double>(minutes_->value())}, &message))
        QMessageBox::warning(this, tr("Limits"), message);
}

void SettingsPage::buildYourData(QVBoxLayout* column) {
    QVBoxLayout* panel = theme::pageSection(this, column, tr("YOUR DATA"));
    panel->addWidget(note(tr("Quorvel keeps the saved recipes and cleaned copies of the files "
                             "opened on this computer. All of it can be deleted at once; your "
                             "own files and the results folders are never touched."),
                          this));
    auto* remove = new QPushButton(tr("Delete all Quorvel data…"), this);
    remove->setObjectName(QStringLiteral("deleteAllData"));
    buttonRow(panel, {remove});
    connect(remove, &QPushButton::clicked, this, &SettingsPage::confirmDeleteAll);
}

// Deletes nothing until the first box is answered with its own delete button. A second box then
// reports the outcome, and the page's values are read again because the deletion may have changed
// them.
void SettingsPage::confirmDeleteAll() {
    QMessageBox confirm(QMessageBox::Warning, tr("Delete all Quorvel data?"),
                        tr("On this computer this deletes the saved recipes, the cleaned copies "
                           "of opened files and leftover working files. It can't be undone. "
                           "Your own files and the results folders (%1) are not touched.\n\nA "
                           "shared recipe library folder is never deleted, and nothing in it: "
                           "only this computer's setting that names it is cleared.")
                            .arg(QDir::toNativeSeparators(WelcomePage::resultsHome())),
                        QMessageBox::Cancel, this);
    confirm.setTextFormat(Qt::PlainText);
    QPushButton* yes = confirm.addButton(tr("Delete all data"), QMessageBox::DestructiveRole);
    yes->setObjectName(QStringLiteral("confirmDeleteAll"));
    // Pressing Enter chooses Cancel, so the deletion takes a deliberate click.
    confirm.setDefaultButton(QMessageBox::Cancel);
    confirm.exec();
    // Compared with the button itself, so Cancel, Escape and closing the box all leave the data
    // alone.
    if (confirm.clickedButton() != yes) return;
    const engine::DeleteAllResult result = engine::deleteAllData(window_);
    // A result can be ok and still have something to tell. With ok set, no problems and copiesKept
    // at 2, the title is the one with "except what is listed".
    const bool listed =
        !result.problems.isEmpty() || result.moreNotDeleted > 0 || result.copiesKept > 0;
    const QString title = !result.ok ? tr("Not everything was deleted")
                          : listed   ? tr("Quorvel data deleted, except what is listed")
                                     : tr("Quorvel data deleted");
    QMessageBox box(QMessageBox::Information, title, engine::deleteAllSummary(result),
                    QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("deleteAllResult"));
    box.setTextFormat(Qt::PlainText);
    box.exec();
    refreshSharedLibrary();
    refreshCacheNote();
    const engine::LimitSettings limits = engine::currentLimits();
    // Signals are blocked for the same reason as in the reset: storeLimits would otherwise write
    // limits back just after the data was deleted.
    const QSignalBlocker blockMemory(memory_), blockMinutes(minutes_);
    memory_->setValue(shownMemory(limits));
    minutes_->setValue(shownMinutes(limits));
}

// The window owns the page through the Qt parent, so the caller must not delete it separately
// while the window lives.
QWidget* buildSettingsPage(MainWindow* window) {
    return new SettingsPage(window);
}

void restartApplication(QWidget* window) {
    QString program = QCoreApplication::applicationFilePath();
    // Inside an AppImage the program's own path lies in a temporary mount that goes away when the
    // program ends. APPIMAGE names the image file itself, and it is used if it is an executable
    // file; otherwise the ordinary path stays.
    const QString image = qEnvironmentVariable("APPIMAGE");
    if (!image.isEmpty() && QFileInfo(image).isFile() && QFileInfo(image).isExecutable())
        program = image;
    // The window closes once the new process has started. If it can't be started, the user still
    // has the running program and gets the warning.
    if (QProcess::startDetached(program, {})) {
        window->close();
        return;
    }
    QMessageBox::warning(window, QObject::tr("Restart Quorvel"),
                         QObject::tr("Quorvel couldn't start itself again. Close it and open it "
                                     "again to use the new language."));
}
