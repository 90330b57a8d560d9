// The saved recipes as the engine lists them, kept for the windows that offer them. The
// list is read from `recipes --json` in the background, so no window waits for it, or at
// once by a caller that needs it now; it is read again whenever the stores may have changed.
#pragma once

#include <QJsonArray>
#include <QObject>
#include <QStringList>
#include <optional>

class RecipeCache : public QObject {
    Q_OBJECT
  public:
    static RecipeCache* instance();

    // The recipe objects in the engine's order; none until a read has succeeded.
    std::optional<QJsonArray> recipes() const { return recipes_; }
    // Their names, in the same order; empty without a list.
    QStringList names() const;
    // Whether the last read failed: the engine did not start, crashed, exited with an
    // error, wrote too much or gave a reply that is not a list.
    bool unavailable() const { return unavailable_; }
    // Starts a background read unless one is already running.
    void prefetch();
    // Reads the list now, waiting at most a few seconds; true when a list is cached after.
    bool fetchNow();

    // The list a reply of `recipes --json` holds; none when it is not a JSON array.
    static std::optional<QJsonArray> parseReply(const QByteArray& output);

  signals:
    // A read ended, successfully or not.
    void loaded();

  private:
    RecipeCache();
    void take(bool finishedWell, const QByteArray& output);

    std::optional<QJsonArray> recipes_;
    bool unavailable_ = false;
    bool running_ = false;
};
