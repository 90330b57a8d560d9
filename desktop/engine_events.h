// Tells the windows that the engine's stores (the saved recipes) may have changed.
#pragma once

#include <QObject>

namespace engine {

class Events : public QObject {
    Q_OBJECT
  public:
    static Events* instance();

  signals:
    void changed();
};

// Called after every run that may have saved or deleted stored data.
void notifyStoresChanged();

}  // namespace engine
