// Compiles the inline members of the logging classes into the agent library, which exports them.
#define QX_EMIT_VOZARAZO_INLINES

#include "QxLogger.h"
