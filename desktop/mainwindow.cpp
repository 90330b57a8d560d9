/*
 * Builds the main window as a rail beside a stack of pages and routes every request to open,
 * review or navigate to the right page. Most requests end in showPage, which switches the stack
 * and marks the rail button. Reviews and Files are stacks of their own whose first entry stands in
 * until something is open, while Recipes and Settings are empty holders filled on each visit.
 * Pages report back through signals, and the window replaces them when their content is out of
 * date. The database connection db_ is opened first and lent to results pages.
 */
#include "mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include "cache.h"
#include "engine_stores.h"
#include "recipespage.h"
#include "reconciledialog.h"
#include "resultswindow.h"
#include "reviewspage.h"
#include "settingspage.h"
#include "theme.h"
#include "welcomepage.h"

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    db_ = duck::open(0, engine::spillDir());
    setWindowTitle(QStringLiteral("Quorvel"));
    resize(1240, 800);
    int minimumWidth = 1024;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const int available = screen->availableGeometry().width();
        // A narrower screen lowers the limit so that the window still fits: 900 available pixels
        // give a minimum of 900, while 1920 leave it at 1024.
        if (available > 0 && available < minimumWidth) minimumWidth = available;
    }
    setMinimumWidth(minimumWidth);
    setAcceptDrops(true);
    engine::prefetch();
    buildActions();
    buildPages();

    auto* central = new QWidget(this);
    auto* row = new QHBoxLayout(central);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(buildRail());
    row->addWidget(pages_, 1);
    setCentralWidget(central);

    connect(theme::notifier(), &theme::Notifier::changed, this, &MainWindow::recolorRail);
    recolorRail();
    showPage(StartPage);
    if (!db_.isOpen()) {
        QMessageBox::critical(this, QStringLiteral("Quorvel"),
                              tr("Couldn't start the built-in database. Quorvel will close."));
        // The event loop is not running yet during construction, and an exit call made now would
        // be lost. The timer delivers it once the loop has started.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(1); });
    }
}

MainWindow::~MainWindow() {
    duck::close(db_);
}

void MainWindow::buildActions() {
    // A shortcut works only when its action belongs to a widget, so each action is added to the
    // window. An empty key list leaves the action without a shortcut.
    const auto add = [this](const QString& text, const QList<QKeySequence>& keys, auto slot) {
        auto* action = new QAction(text, this);
        action->setShortcuts(keys);
        connect(action, &QAction::triggered, this, slot);
        addAction(action);
    };
    add(tr("&Open file…"), {QKeySequence(QKeySequence::Open)}, [this] { openFileDialog(); });
    add(tr("&New review"),
        {QKeySequence(QKeySequence::New), QKeySequence(QStringLiteral("Ctrl+R"))},
        [this] { showPage(StartPage); });
    add(tr("Open &previous results…"), {}, [this] { openResultsDialog(); });
    add(tr("&Quit"), {QKeySequence(QKeySequence::Quit)}, [this] { close(); });
}

void MainWindow::buildPages() {
    pages_ = new QStackedWidget(this);
    welcome_ = new WelcomePage(pages_);
    pages_->addWidget(welcome_);
    connectWelcome();

    reviews_ = new QStackedWidget(pages_);
    // Index 0 is the slot of the reviews list and must always be filled, because showReviewsList
    // replaces whatever is there. Opened results go to index 1.
    reviews_->addWidget(new QWidget(reviews_));
    pages_->addWidget(reviews_);
    recipesHolder_ = new QWidget(pages_);
    recipesHolder_->setLayout(new QVBoxLayout);
    recipesHolder_->layout()->setContentsMargins(0, 0, 0, 0);
    pages_->addWidget(recipesHolder_);

    files_ = new QStackedWidget(pages_);
    auto* placeholder = new QWidget(files_);
    QVBoxLayout* column =
        theme::pageScaffold(placeholder, tr("Files"),
                            tr("Look through any data file, even a very large one: open it, sort "
                               "it by any column and search all "
                               "of its columns."));
    auto* open = new QPushButton(tr("Open a file…"), placeholder);
    open->setProperty("primary", true);
    open->setIcon(theme::icon(QStringLiteral("folder-open"), theme::color(theme::Paper), 16));
    // The icon is made in one fixed colour, so a theme change has to make it again. With the
    // button as context, the connection ends when the button is destroyed.
    connect(theme::notifier(), &theme::Notifier::changed, open, [open] {
        open->setIcon(theme::icon(QStringLiteral("folder-open"), theme::color(theme::Paper), 16));
    });
    connect(open, &QPushButton::clicked, this, &MainWindow::openFileDialog);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addWidget(open);
    buttonRow->addStretch(1);
    column->addLayout(buttonRow);
    column->addStretch(1);
    files_->addWidget(placeholder);
    pages_->addWidget(files_);

    settingsHolder_ = new QWidget(pages_);
    settingsHolder_->setLayout(new QVBoxLayout);
    settingsHolder_->layout()->setContentsMargins(0, 0, 0, 0);
    pages_->addWidget(settingsHolder_);
}

// Recipes and Settings are built afresh on every visit, so they never show stale data.
static void replaceContent(QWidget* holder, QWidget* page) {
    QLayout* layout = holder->layout();
    // Taking an item out passes its ownership to this loop, but deleting the item does not delete
    // its widget. The widget goes through deleteLater, since one of its own signals may have led
    // here.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* old = item->widget()) old->deleteLater();
        delete item;
    }
    layout->addWidget(page);
}

void MainWindow::showPage(int page) {
    switch (page) {
        case ReviewsPage:
            // Index 0 means that no results are in front, so the list is built anew; otherwise the
            // results page comes back as it was left.
            if (reviews_->currentIndex() == 0) {
                showReviewsList();
                return;
            }
            pages_->setCurrentWidget(reviews_);
            break;
        case RecipesPage:
            replaceContent(recipesHolder_, buildRecipesPage(this));
            pages_->setCurrentWidget(recipesHolder_);
            break;
        case FilesPage:
            pages_->setCurrentWidget(files_);
            break;
        case SettingsPage:
            replaceContent(settingsHolder_, buildSettingsPage(this));
            pages_->setCurrentWidget(settingsHolder_);
            break;
        default:
            // An unknown number also leads here; page is corrected so that the loop below marks
            // the start button.
            page = StartPage;
            pages_->setCurrentWidget(welcome_);
            break;
    }
    for (QAbstractButton* button : railGroup_->buttons())
        if (button->property("page").toInt() == page) button->setChecked(true);
}

void MainWindow::showReviewsList() {
    QWidget* list = buildReviewsPage(this);
    QWidget* old = reviews_->widget(0);
    // The new list goes in before the old one leaves, so open results keep their place: list,
    // results becomes new, list, results and then new, results.
    reviews_->insertWidget(0, list);
    reviews_->removeWidget(old);
    old->deleteLater();
    reviews_->setCurrentIndex(0);
    pages_->setCurrentWidget(reviews_);
    for (QAbstractButton* button : railGroup_->buttons())
        if (button->property("page").toInt() == ReviewsPage) button->setChecked(true);
}

// Unlike the "New review" action, which only shows the start page, this also resets the form with
// the given recipe.
void MainWindow::newReview(const QString& recipe) {
    showPage(StartPage);
    welcome_->resetReviewForm(recipe);
}

// Runs again for each new welcome page, because the connections belong to the old object and end
// with it.
void MainWindow::connectWelcome() {
    connect(welcome_, &WelcomePage::openFileRequested, this, &MainWindow::openFileDialog);
    connect(welcome_, &WelcomePage::reconcileRequested, this,
            [this](const QString& recipe) { welcome_->reviewForm()->loadRecipe(recipe); });
    connect(welcome_, &WelcomePage::openPath, this, &MainWindow::openFile);
    connect(welcome_, &WelcomePage::openResultsDir, this, &MainWindow::openResults);
    connect(welcome_, &WelcomePage::filesDropped, this, &MainWindow::openFiles);
    connect(welcome_, &WelcomePage::reviewReady, this, &MainWindow::reviewDone);
}

// Until results have a window of their own, a finished review opens its report with the
// desktop's browser, or is listed on the Reviews page when nothing can show it.
void MainWindow::reviewDone(const QString& dir, const QString& left, const QString& right) {
    // Both files are recorded before the new welcome page is built, as that page is what lists
    // them.
    WelcomePage::addRecentFile(left);
    WelcomePage::addRecentFile(right);
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(dir + QStringLiteral("/report.html"))))
        showReviewsList();
    // The new page lists the new review and the files; the old one goes once its signal ends.
    const bool shown = pages_->currentWidget() == welcome_;
    // Whether the start page was showing is settled after the possible switch to the reviews list,
    // so a report that could not be opened leaves the person on that list. The new page takes the
    // old one's index, which keeps the order of the stack.
    WelcomePage* old = welcome_;
    welcome_ = new WelcomePage(pages_);
    pages_->insertWidget(pages_->indexOf(old), welcome_);
    pages_->removeWidget(old);
    old->deleteLater();
    connectWelcome();
    if (shown) pages_->setCurrentWidget(welcome_);
}

void MainWindow::openFiles(const QStringList& paths) {
    // Exactly two files are taken as a pair to reconcile, in the order given; one file, or three
    // and more, are opened one by one.
    if (paths.size() == 2) {
        showPage(StartPage);
        welcome_->reviewForm()->setFiles(paths[0], paths[1]);
        return;
    }
    for (const QString& path : paths) openFile(path);
}

void MainWindow::openResults(const QString& folder) {
    auto* results = new ResultsWindow(db_, folder, reviews_);
    if (!results->ok()) {
        const QString error = results->error();
        // The error text is copied before the page that holds it is deleted. The page was never
        // put in the stack, and results opened earlier stay where they are.
        delete results;
        QMessageBox box(QMessageBox::Warning, tr("Couldn't open results"), error, QMessageBox::Ok,
                        this);
        // Plain text keeps Qt from reading anything in the message, such as a folder name with
        // angle brackets, as markup.
        box.setTextFormat(Qt::PlainText);
        box.exec();
        return;
    }
    // Keeps the list at index 0 and drops earlier results, so at most one results page is open at
    // a time.
    while (reviews_->count() > 1) {
        QWidget* old = reviews_->widget(1);
        reviews_->removeWidget(old);
        old->deleteLater();
    }
    connect(results, &ResultsWindow::rerunRequested, this, &MainWindow::newReview);
    connect(results, &ResultsWindow::backRequested, this, &MainWindow::showReviewsList);
    reviews_->addWidget(results);
    // This must come before showPage, which would build the list instead if index 0 were still
    // current.
    reviews_->setCurrentWidget(results);
    showPage(ReviewsPage);
}

void MainWindow::openFileDialog() {
    const QString path = QFileDialog::getOpenFileName(
        this, tr("Open a file"),
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
        tr("Data files (*.csv *.tsv *.txt *.parquet *.xlsx *.xlsm *.xls *.pdf);;All files (*)"));
    if (!path.isEmpty()) openFile(path);
}

void MainWindow::openResultsDialog() {
    const QString folder =
        QFileDialog::getExistingDirectory(this, tr("Results folder"), WelcomePage::resultsHome());
    if (!folder.isEmpty()) openResults(folder);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    // Without this acceptance no drop event follows. Any URL is let in here, and dropEvent then
    // does nothing when localPaths finds no path in it.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    const QStringList paths = WelcomePage::localPaths(event->mimeData());
    event->acceptProposedAction();
    if (!paths.isEmpty()) openFiles(paths);
}
