// The Files page: any data file opened on a page of its own, through its cleaned copy.
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "cache.h"
#include "ducktablemodel.h"
#include "gridview.h"
#include "mainwindow.h"
#include "reconciledialog.h"
#include "theme.h"
#include "welcomepage.h"

namespace {

// The spreadsheet's row limit, header included.
constexpr qint64 kExcelRows = 1048576;

// A system set to the C locale falls back to US English, so that 12345 is still grouped and reads
// 12,345.
QLocale numberLocale() {
    const QLocale system = QLocale::system();
    return system.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates)
                                           : system;
}

// The folder in native separators; a deep one as "…/" and its last two parts.
QString shortFolder(const QString& filePath) {
    const QString folder = QDir::toNativeSeparators(QFileInfo(filePath).absolutePath());
    const QChar separator = QDir::separator();
    const QStringList parts = folder.split(separator, Qt::SkipEmptyParts);
    // A path of one or two parts is short enough to show whole, as /srv/data is. Four parts, as in
    // /srv/data/2024/may, come out as …/2024/may.
    if (parts.size() < 3) return folder;
    return QStringLiteral("…/") + parts.mid(parts.size() - 2).join(separator);
}

QPushButton* iconButton(const QString& text, const QString& icon, theme::Color color, double stroke,
                        bool primary, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    if (primary) button->setProperty("primary", true);
    // Captures by value, because it runs again on theme changes long after this function has
    // returned.
    const auto recolor = [button, icon, color, stroke] {
        button->setIcon(theme::icon(icon, theme::color(color), 16, stroke));
    };
    recolor();
    // The button is the connection's context object, so Qt drops the connection when the button is
    // destroyed and recolor never touches a dead pointer.
    QObject::connect(theme::notifier(), &theme::Notifier::changed, button, recolor);
    return button;
}

}  // namespace

QString MainWindow::fileSubtitle(qint64 rows, qint64 columns, int headerLine) {
    const QLocale locale = numberLocale();
    const QString rowText = rows == 1 ? tr("1 row") : tr("%1 rows").arg(locale.toString(rows));
    const QString columnText =
        columns == 1 ? tr("1 column") : tr("%1 columns").arg(locale.toString(columns));
    // The three texts go in through one arg() call, so a percent sign inside one of them can't be
    // taken for a marker.
    return tr("%1 · %2 · header on line %3").arg(rowText, columnText, locale.toString(headerLine));
}

QString MainWindow::excelLimitBanner(qint64 rows) {
    if (rows <= kExcelRows) return QString();
    const QLocale locale = numberLocale();
    // The last number is what a sheet loses once its header has taken one row: 2,000,000 rows −
    // 1,048,575 leaves 951,425 gone.
    return tr("<b>%1 rows.</b> Excel can only hold %2. It warns you when a file is too big, but if "
              "you save it "
              "anyway, <b>%3</b> rows are gone. Quorvel shows them all.")
        .arg(locale.toString(rows), locale.toString(kExcelRows),
             locale.toString(rows - (kExcelRows - 1)));
}

// Converts before building anything, so a file that can't be read leaves the stack and the page in
// view as they were. After that the grid is given its source first, and the labels around it are
// made from whichever copy was made last.
void MainWindow::openFile(const QString& path) {
    engine::CleanCopy copy = engine::convert(path, this);
    if (!copy.ok) {
        QMessageBox::warning(this, tr("Couldn't open file"), copy.error);
        return;
    }

    // Has files_ as its parent from the start but joins the stack only at the end of the method,
    // so it can still be thrown away if the second conversion fails.
    auto* page = new QWidget(files_);
    page->setObjectName(QStringLiteral("filePage"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(32, 22, 32, 20);
    layout->setSpacing(12);
    auto* grid = new GridView(db_, page);

    // A copy deleted or damaged behind the program's back is made once more; a second
    // failure stays on the page as the grid's own error.
    const auto show = [grid](const engine::CleanCopy& c) {
        // The file check comes first, so the grid is never pointed at a copy that is already gone.
        // The path is quoted as an SQL literal because it becomes part of the query text, where an
        // apostrophe in a folder name would otherwise end the string early.
        return QFileInfo(c.path).isFile() &&
               grid->setSource(QStringLiteral("read_parquet(%1)").arg(duck::quoteLiteral(c.path)));
    };
    if (!show(copy)) {
        engine::removeCopy(copy);
        copy = engine::convert(path, this);
        if (!copy.ok) {
            // Deletes the grid too, which is a child of the page. Nothing else points to either of
            // them yet.
            delete page;
            QMessageBox::warning(this, tr("Couldn't open file"), copy.error);
            return;
        }
        // The result is left unread on purpose: the page is finished either way, with its counts
        // taken from the new copy.
        show(copy);
    }

    auto* header = new QHBoxLayout;
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    auto* folder = new QLabel(shortFolder(path), page);
    folder->setObjectName(QStringLiteral("muted"));
    folder->setToolTip(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
    auto* title = new QLabel(QFileInfo(path).fileName(), page);
    title->setObjectName(QStringLiteral("title"));
    auto* subtitle =
        new QLabel(fileSubtitle(copy.rows, copy.columns.size(), copy.headerLine), page);
    subtitle->setObjectName(QStringLiteral("subtitle"));
    // Plain text is forced because a file or folder name may contain < or &, which a label left to
    // guess could read as markup.
    for (QLabel* label : {folder, title, subtitle}) {
        label->setTextFormat(Qt::PlainText);
        names->addWidget(label);
    }
    // The stretch of 1 gives the names all the spare width, which keeps both buttons at the right
    // edge.
    header->addLayout(names, 1);
    QPushButton* another =
        iconButton(tr("Open a file…"), QStringLiteral("folder-open"), theme::Ink, 1.8, false, page);
    connect(another, &QPushButton::clicked, this, &MainWindow::openFileDialog);
    QPushButton* compare = iconButton(tr("Compare with another file"),
                                      QStringLiteral("git-compare"), theme::Paper, 2, true, page);
    compare->setToolTip(tr("Review this file against a second one"));
    // The path is captured by value, since the click comes after openFile and its argument are
    // gone.
    connect(compare, &QPushButton::clicked, this, [this, path] {
        showPage(StartPage);
        welcome_->reviewForm()->setFile(true, path);
    });
    header->addWidget(another, 0, Qt::AlignBottom);
    header->addWidget(compare, 0, Qt::AlignBottom);
    layout->addLayout(header);

    layout->addWidget(grid, 1);
    const QString banner = excelLimitBanner(copy.rows);
    if (!banner.isEmpty()) grid->showBanner(banner, false);

    auto* note = new QLabel(
        tr("Quorvel keeps a cleaned copy of this file on your disk until you close it. It does "
           "not encrypt files, copies or results: if this computer could be lost or taken, turn "
           "on disk encryption."),
        page);
    note->setObjectName(QStringLiteral("muted"));
    note->setWordWrap(true);
    layout->addWidget(note);

    // The page must be in the stack before it can be made current. The Files page is brought
    // forward last, when its content is ready.
    files_->addWidget(page);
    files_->setCurrentWidget(page);
    showPage(FilesPage);
}
