#include "resources.h"

#include <QtCore/qglobal.h>

// Q_INIT_RESOURCE declares the registration function, which must sit outside a namespace.
static void registerCompiledResources() {
    Q_INIT_RESOURCE(quorvel);
}

namespace theme {

void loadResources() {
    static const bool registered = (registerCompiledResources(), true);
    (void)registered;
}

}  // namespace theme
