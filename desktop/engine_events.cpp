#include "engine_events.h"

namespace engine {

// Never destroyed: it outlives every window that listens to it and the application object.
Events* Events::instance() {
    static Events* events = new Events;
    return events;
}

void notifyStoresChanged() {
    emit Events::instance()->changed();
}

}  // namespace engine
