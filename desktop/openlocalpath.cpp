/*
 * Hands a local path to whatever can show it, trying one way after another until one accepts.
 * openLocalPath asks Qt's desktop services, then the Windows side when under WSL, and at last
 * shows a box with the path and, for a report, the offer of a copy. That offer leads to
 * saveReportCopy, which picks the target and leaves the writing to copyFileAtomically. The
 * functions share no state, and the dialogs and the wslpath call block the caller until they end.
 */
#include "openlocalpath.h"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

#include "resultsui.h"

namespace engine {
namespace {

// True means only that a program was started: it runs detached, so its own success is not seen.
bool openThroughWsl(const QString& path) {
    if (!QStandardPaths::findExecutable(QStringLiteral("wslview")).isEmpty())
        return QProcess::startDetached(QStringLiteral("wslview"), {path});
    // explorer.exe expects a Windows path, so wslpath -w translates first, for instance
    // /mnt/c/a.html to C:\a.html.
    QProcess wslpath;
    wslpath.start(QStringLiteral("wslpath"), {QStringLiteral("-w"), path});
    // This is also false when wslpath could not be started. After a timeout, the second wait
    // collects the killed child before the QProcess is destroyed.
    if (!wslpath.waitForFinished(5000)) {
        wslpath.kill();
        wslpath.waitForFinished(1000);
        return false;
    }
    if (wslpath.exitStatus() != QProcess::NormalExit || wslpath.exitCode() != 0) return false;
    // The output ends in a newline, which would otherwise become part of the path.
    const QString windowsPath = QString::fromUtf8(wslpath.readAllStandardOutput()).trimmed();
    if (windowsPath.isEmpty()) return false;
    return QProcess::startDetached(QStringLiteral("explorer.exe"), {windowsPath});
}

void tellNotOpened(const QString& path, bool folder, QWidget* parent) {
    QMessageBox box(
        QMessageBox::Information,
        folder ? QCoreApplication::translate("ResultsWindow", "Folder not opened")
               : QCoreApplication::translate("ResultsWindow", "Report not opened"),
        folder
            ? QCoreApplication::translate(
                  "ResultsWindow", "This computer has no app set up to open folders from Quorvel.")
            : QCoreApplication::translate("ResultsWindow",
                                          "This computer has no app set up to open web pages from "
                                          "Quorvel. The report is a single file: open it in any "
                                          "browser, or save a copy to send it."),
        QMessageBox::NoButton, parent);
    box.setObjectName("couldNotOpen");
    box.setTextFormat(Qt::PlainText);
    const QString native = QDir::toNativeSeparators(path);
    box.setInformativeText(native);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPushButton* copy = box.addButton(QCoreApplication::translate("ResultsWindow", "Copy path"),
                                      QMessageBox::ActionRole);
    // Null for a folder, because copyFileAtomically takes only regular files.
    QPushButton* save =
        folder ? nullptr
               : box.addButton(QCoreApplication::translate("ResultsWindow", "Save a copy…"),
                               QMessageBox::ActionRole);
    box.addButton(QMessageBox::Close);
    box.exec();
    if (box.clickedButton() == copy) QApplication::clipboard()->setText(native);
    if (save && box.clickedButton() == save) saveReportCopy(path, parent);
}

}  // namespace

bool runsUnderWsl() {
    if (!qEnvironmentVariableIsEmpty("WSL_DISTRO_NAME")) return true;
    QFile version(QStringLiteral("/proc/version"));
    if (!version.open(QIODevice::ReadOnly)) return false;
    // The bounded read does not depend on the file's size, which /proc reports as zero. Case is
    // ignored because WSL kernels write both "Microsoft" and "microsoft".
    return QString::fromUtf8(version.read(4096))
        .contains(QLatin1String("microsoft"), Qt::CaseInsensitive);
}

// The result stays false after the box has been shown, even if the person copied the path or saved
// a copy there.
bool openLocalPath(const QString& path, QWidget* parent) {
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(path))) return true;
    if (runsUnderWsl() && openThroughWsl(path)) return true;
    tellNotOpened(path, QFileInfo(path).isDir(), parent);
    return false;
}

bool copyFileAtomically(const QString& from, const QString& to) {
    // The report is opened as a regular file without blocking: a pipe in its place must
    // not hang the window.
    const int fd = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    QFile source;
    // From here `source` owns the descriptor and closes it on every return; only when this open
    // fails must it be closed by hand.
    if (!source.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    // A read-only open also succeeds on a folder or a pipe, so the kind is checked before anything
    // is read.
    if (!QFileInfo(from).isFile()) return false;
    QSaveFile target(to);
    if (!target.open(QIODevice::WriteOnly)) return false;
    constexpr qint64 Piece = 1024 * 1024;
    while (true) {
        const QByteArray piece = source.read(Piece);
        // An empty piece means either the end of the file or a read error; without the check a
        // truncated copy would be committed as whole.
        if (piece.isEmpty()) {
            if (source.error() != QFileDevice::NoError) {
                target.cancelWriting();
                return false;
            }
            break;
        }
        if (target.write(piece) != piece.size()) {
            target.cancelWriting();
            return false;
        }
    }
    // Until commit() the bytes sit in a temporary file, so the earlier returns leave whatever was
    // at `to` untouched.
    if (!target.commit()) return false;
    // Results are private to their owner; a copy is made to be sent, and edited.
    QFile::setPermissions(to, QFile::permissions(to) | QFileDevice::WriteOwner);
    return true;
}

void saveReportCopy(const QString& path, QWidget* parent) {
    QString start = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (start.isEmpty() || !QFileInfo(start).isDir()) start = QDir::homePath();
    const QString target = QFileDialog::getSaveFileName(
        parent, QCoreApplication::translate("ResultsWindow", "Save a copy of the report"),
        QDir(start).filePath(QFileInfo(path).fileName()),
        QCoreApplication::translate("ResultsWindow", "Web page (*.html)"));
    if (target.isEmpty()) return;
    // Choosing the report itself, even through a symbolic link, ends quietly. A target that does
    // not exist yet has an empty canonical path, so it differs from an existing report.
    if (QFileInfo(target).canonicalFilePath() == QFileInfo(path).canonicalFilePath()) return;
    if (!copyFileAtomically(path, target))
        warnPlain(parent, QCoreApplication::translate("ResultsWindow", "Report not saved"),
                  QCoreApplication::translate("ResultsWindow", "Couldn't write %1.")
                      .arg(QDir::toNativeSeparators(target)));
}

}  // namespace engine
