// Opening folders and reports when the desktop has no opener of its own: the routes
// through Windows Subsystem for Linux, driven by fake programs on a PATH of the test's
// own, the box that says nothing opened the path, and the atomic copy of a report.
#include "openlocalpath.h"

#include <sys/stat.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "results_support.h"

using namespace results_test;

namespace {

// Closes the first message box that comes up and keeps what it said.
class BoxCatcher {
  public:
    BoxCatcher() {
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            objectName = box->objectName();
            title = box->windowTitle();
            text = box->text();
            informative = box->informativeText();
            for (QAbstractButton* button : box->buttons()) buttons.append(button->text());
            box->close();
            poll_.stop();
        });
        poll_.start(20);
    }
    QString objectName, title, text, informative;
    QStringList buttons;

  private:
    QTimer poll_;
};

}  // namespace

class OpenLocalPathTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        QVERIFY(tmp_.isValid());
        bin_ = tmp_.filePath("bin");
        QDir().mkpath(bin_);
        report_ = tmp_.filePath("report.html");
        writeFile(report_, "<!doctype html><p>report</p>");
        // Only the programs of this test can be found: no xdg-open, so the desktop's own
        // route fails as on a computer without a desktop.
        qputenv("PATH", bin_.toUtf8());
        qputenv("WSL_DISTRO_NAME", "Debian");
    }
    void cleanup() {
        for (const QString& name : QDir(bin_).entryList(QDir::Files))
            QFile::remove(bin_ + "/" + name);
    }

    void throughWslview() {
        fake("wslview", "echo \"$@\" > " + tmp_.filePath("wslview.args"));
        QVERIFY(engine::openLocalPath(report_, nullptr));
        QTRY_COMPARE(readFile(tmp_.filePath("wslview.args")), (report_ + "\n").toUtf8());
    }

    void throughExplorerWithWindowsPath() {
        fake("wslpath",
             "[ \"$1\" = -w ] && printf '%s\\n' '  \\\\wsl$\\Debian\\tmp\\report.html  '");
        fake("explorer.exe", "printf '%s\\n' \"$@\" > " + tmp_.filePath("explorer.args"));
        QVERIFY(engine::openLocalPath(report_, nullptr));
        QTRY_COMPARE(readFile(tmp_.filePath("explorer.args")),
                     QByteArray("\\\\wsl$\\Debian\\tmp\\report.html\n"));
    }

    void nothingOpensIt_data() {
        QTest::addColumn<QString>("wslpath");  // its script, or empty for none
        QTest::addColumn<bool>("folder");
        QTest::newRow("no WSL tools, a report") << QString() << false;
        QTest::newRow("wslpath fails, a folder") << "exit 1" << true;
    }
    void nothingOpensIt() {
        QFETCH(QString, wslpath);
        QFETCH(bool, folder);
        if (!wslpath.isEmpty()) fake("wslpath", wslpath);
        BoxCatcher box;
        const QString path = folder ? tmp_.path() : report_;
        QVERIFY(!engine::openLocalPath(path, nullptr));
        QCOMPARE(box.objectName, "couldNotOpen");
        QCOMPARE(box.title, folder ? "Folder not opened" : "Report not opened");
        QVERIFY(box.text.startsWith(folder ? "This computer has no app set up to open folders"
                                           : "This computer has no app set up to open web pages"));
        QCOMPARE(box.informative, QDir::toNativeSeparators(path));
        QCOMPARE(box.buttons.contains("Save a copy…"), !folder);
        QVERIFY(box.buttons.contains("Copy path"));
    }

    void reportCopies() {
        const QString copy = tmp_.filePath("sent/report copy.html");
        QDir().mkpath(tmp_.filePath("sent"));
        QFile::setPermissions(report_, QFileDevice::ReadOwner);
        QVERIFY(engine::copyFileAtomically(report_, copy));
        QCOMPARE(readFile(copy), readFile(report_));
        QVERIFY(QFileInfo(copy).permissions() & QFileDevice::WriteOwner);
        QFile::setPermissions(report_, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // A missing report or a pipe in its place leaves an earlier copy as it was.
        QVERIFY(!engine::copyFileAtomically(tmp_.filePath("none.html"), copy));
        const QString pipe = tmp_.filePath("pipe.html");
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        QVERIFY(!engine::copyFileAtomically(pipe, copy));
        QCOMPARE(readFile(copy), readFile(report_));
    }

  private:
    void fake(const QString& name, const QString& body) {
        const QString path = bin_ + "/" + name;
        writeFile(path, ("#!/bin/sh\n" + body + "\n").toUtf8());
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }

    QTemporaryDir tmp_;
    QString bin_;
    QString report_;
};

QTEST_MAIN(OpenLocalPathTest)
#include "openlocalpath_test.moc"
