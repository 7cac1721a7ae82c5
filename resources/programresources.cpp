#include "programresources.h"

#include <QtGlobal>

// At file scope: the macro declares the registration function where it is used.
static void registerResources() {
    Q_INIT_RESOURCE(resources);
}

void ProgramResources::load() {
    registerResources();
}
