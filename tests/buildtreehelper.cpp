// Linked into the test programs of a test build (UPS_BUILD_TREE_HELPER): they use the
// capture helper of their build tree when none is beside them or installed. It stands
// in for the link's weak definition, which names none (link/capturehelper.cpp).

#include "capturehelper.h"

QString buildTreeCaptureHelper() {
    return QStringLiteral(IDEVUVA_CAPTURE_BUILD_PATH);
}
