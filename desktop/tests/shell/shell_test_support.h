// What the shell's Qt tests share: private settings and cache folders, so a test never
// reads or changes the person's own.
#pragma once

#include <QByteArray>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtGlobal>

// Call first in initTestCase, before anything reads QSettings or the cache location.
inline void usePrivateFolders(QTemporaryDir& home) {
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toUtf8());
    qputenv("QUORVEL_CACHE_DIR", (home.path() + QStringLiteral("/cache/quorvel")).toUtf8());
    qputenv("QUORVEL_HOME", (home.path() + QStringLiteral("/home")).toUtf8());
    qunsetenv("QUORVEL_LANG");
    qunsetenv("QUORVEL_APPEARANCE");
    // Test mode keeps settings under $HOME/.qttest, which every test program would share
    // while ctest runs them side by side: each gets a home of its own.
    qputenv("HOME", home.path().toUtf8());
    QStandardPaths::setTestModeEnabled(true);
}
