#include "engine_events.h"

namespace engine {

Events* Events::instance() {
    static Events* events = new Events;
    return events;
}

void notifyStoresChanged() {
    emit Events::instance()->changed();
}

}  // namespace engine
