// Tells the windows that the engine's stores (the saved recipes) may have changed.
#pragma once

#include <QObject>

namespace engine {

// One object for the whole process, made on first use as a child of the application
// object. Once it is destroyed (application teardown) the bridge counts as closed.
class Events : public QObject {
    Q_OBJECT
  public:
    static Events* instance();
    // Whether the object was destroyed: notifications and background reads then do nothing.
    static bool closed();

  signals:
    void changed();

  private:
    using QObject::QObject;
};

// Drops every cached engine answer and emits changed(). Called after every run that may
// have saved or deleted stored data, and whenever the stores were seen to change.
void notifyStoresChanged();
// A foreground run succeeded, so the engine can be started: a failed background read of
// the recipe list may be tried again.
void clearRecipesUnavailable();

}  // namespace engine
