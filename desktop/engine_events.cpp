/*
 * Makes the process's one Events object on first use and remembers having done so: a null pointer
 * afterwards means it was destroyed, and instance() returns null instead of making another.
 */
#include "engine_events.h"

#include <QCoreApplication>
#include <QPointer>

namespace engine {
namespace {

struct EventsState {
    QPointer<Events> events;
    bool made = false;
};

EventsState& eventsState() {
    static EventsState state;
    return state;
}

}  // namespace

Events* Events::instance() {
    EventsState& state = eventsState();
    if (!state.made) {
        state.made = true;
        state.events = new Events(QCoreApplication::instance());
    }
    return state.events;
}

bool Events::closed() {
    const EventsState& state = eventsState();
    return state.made && state.events.isNull();
}

}  // namespace engine
