/*
 * Loads a JSON document from disk in three steps: it takes in a capped number of bytes, parses
 * them and cuts the long strings. ResultsDocument::read drives the other two functions and turns
 * their outcome into a status, so a caller checks one field. The object is filled in only after
 * the bytes have parsed to a JSON object.
 */
#include "resultsdocument.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include "engine.h"

namespace {

// Closes the descriptor on every way out.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

std::optional<QByteArray> ResultsDocument::readCappedFile(const QString& path, bool* tooLarge) {
    if (tooLarge) *tooLarge = false;
    Descriptor file;
    file.fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file.fd < 0) return std::nullopt;
    struct stat info {};
    // The check uses the open descriptor, so it describes the very file that is read below, even
    // if the path is replaced in between.
    if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    if (info.st_size > MaxBytes) {
        if (tooLarge) *tooLarge = true;
        return std::nullopt;
    }
    // The size can change while reading; one byte past the cap tells a file that grew.
    QByteArray bytes(MaxBytes + 1, Qt::Uninitialized);
    qint64 filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::read(file.fd, bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        filled += got;
    }
    // A file of exactly 2 MiB (2097152 bytes) passes; a longer one fills the extra byte, so filled
    // reaches 2097153.
    if (filled > MaxBytes) {
        if (tooLarge) *tooLarge = true;
        return std::nullopt;
    }
    bytes.truncate(filled);
    return bytes;
}

QJsonValue ResultsDocument::sanitised(const QJsonValue& value) {
    if (value.isString()) return engine::elideText(value.toString(), MaxTextChars);
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue& item : value.toArray()) out.append(sanitised(item));
        return out;
    }
    if (value.isObject()) {
        const QJsonObject in = value.toObject();
        QJsonObject out;
        for (auto it = in.begin(); it != in.end(); ++it)
            out.insert(it.key(), sanitised(it.value()));
        return out;
    }
    return value;
}

ResultsDocument ResultsDocument::read(const QString& path) {
    ResultsDocument document;
    bool tooLarge = false;
    const std::optional<QByteArray> bytes = readCappedFile(path, &tooLarge);
    if (!bytes) {
        // Missing also stands for a path that exists but is a folder, a pipe or unreadable.
        document.status = tooLarge ? Status::TooLarge : Status::Missing;
        return document;
    }
    QJsonParseError error{};
    const QJsonDocument parsed = QJsonDocument::fromJson(*bytes, &error);
    // Valid JSON whose top level is an array counts as Damaged too.
    if (error.error != QJsonParseError::NoError || !parsed.isObject()) {
        document.status = Status::Damaged;
        return document;
    }
    document.object = sanitised(parsed.object()).toObject();
    document.status = Status::Ok;
    return document;
}
