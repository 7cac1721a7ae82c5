#pragma once
// Every deadline a test sets on the program's own timing comes from here, scaled by one
// factor: 1 in the plain build, 4 under the sanitizers (which run everything several
// times slower), or UPS_TEST_TIME_FACTOR when it is set (a slower or busier machine:
// "2", "3.5"). Deadlines that only bound a wait for an event need no scaling: they end
// early when the event comes.

#include <QString>
#include <QtGlobal>

namespace testtime {

inline double factor() {
    bool ok = false;
    const double asked = qEnvironmentVariable("UPS_TEST_TIME_FACTOR").toDouble(&ok);
    if (ok && asked >= 1.0 && asked <= 100.0)
        return asked;
#ifdef UPS_SANITIZED
    return 4.0;
#else
    return 1.0;
#endif
}

// `base` milliseconds, as this build and machine need them.
inline qint64 ms(qint64 base) {
    return qint64(double(base) * factor());
}

} // namespace testtime
