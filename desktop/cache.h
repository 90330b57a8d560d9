// The cleaned-copy cache: where the engine's Parquet copies of opened files live, how an
// unchanged file finds its copy again, and when copies and the engine's leftovers go.
// Several running instances share the folder through one lock file each; an instance
// deletes copies it did not make only when it is provably alone.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class QWidget;

namespace engine {

struct CleanCopy {
    bool ok = false;
    QString sourcePath;
    QString path;  // the copy, "<key>.parquet" in the cache folder
    QStringList columns;
    qint64 rows = 0;
    int headerLine = 1;
    QString error;  // a sentence for people when not ok
};

// The cache folder, created and prepared (marker, permissions, instance lock, first sweep).
QString cacheDir();
// Where DuckDB spills and the engine builds its copies.
QString spillDir();
// The cleaned copy of `path`: reused while the file is unchanged, else made by the engine
// with a busy dialog on `parent`.
CleanCopy convert(const QString& path, QWidget* parent);
// The cleaned copies of several files, in their order: the copies to make are made side by
// side, under one busy dialog whose Cancel stops them all.
QList<CleanCopy> convertTogether(const QStringList& paths, QWidget* parent);
void removeCopy(const CleanCopy& copy);

struct CacheUsage {
    int copies = 0;
    qint64 bytes = 0;
};
CacheUsage cacheUsage();
// Deletes the copies this process does not use and the leftovers older than its start;
// returns the number of copies deleted.
int clearCache();
// At quit: sweeps every folder this process holds a lock in when no other instance uses
// it, then releases the locks.
void releaseInstance();

// "<key>.parquet": the name of the copy of `path` as the file is now.
QString copyName(const QString& path);
// SHA-256 over the first MiB and the last MiB (or the rest after the first), lowercase hex;
// empty when the file cannot be read.
QString contentFingerprint(const QString& path);

}  // namespace engine
