#pragma once

#include <QString>

class QThread;

// The one way discovery stops its own threads: the caller has already asked the
// thread to stop (flag, socket shut down); this waits up to `waitMs` (scaled
// through Timing). True when the thread has ended: the caller still owns it.
// False when it still runs: it is reported, and it deletes itself once it
// ends, so the caller must drop every link to it and never touch it again.
bool waitOrRelease(QThread *thread, int nominalWaitMs, const QString &what);
