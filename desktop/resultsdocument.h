// The JSON documents of a results folder (summary.json, review.json) as the desktop reads
// them: hand-edited or damaged files must not take the window down, so a document is read
// without blocking, only when it is a small regular file, and every long text in it is
// cut before any widget sees it.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

class ResultsDocument {
  public:
    // No JSON document of ours comes near this; a larger one is not ours.
    static constexpr qint64 MaxBytes = 2 * 1024 * 1024;
    static constexpr int MaxTextChars = 2000;

    enum class Status { Ok, Missing, TooLarge, Damaged };

    // The file's bytes when it is a regular file of at most MaxBytes, opened without
    // blocking (a named pipe left in the folder must not hang the window). `tooLarge` tells
    // a file that exists but is too big from one that cannot be read.
    static std::optional<QByteArray> readCappedFile(const QString& path, bool* tooLarge = nullptr);

    // Every string at any depth cut to MaxTextChars characters and "…"; keys, numbers and
    // the rest unchanged.
    static QJsonValue sanitised(const QJsonValue& value);

    // Reads, parses and sanitises `path`; the object is empty unless the status is Ok.
    static ResultsDocument read(const QString& path);

    Status status = Status::Missing;
    QJsonObject object;
};
