#pragma once
// For the Qt Test programs: waiting, in the test's own event loop, for the end of what the main
// window started with the instrument.

#include "session/InstrumentSession.h"

#include "app/uMain.h"

#include <QTest>

// Waits until the main window's exchanges have all ended and been reported; false after
// `timeoutMs`.
inline bool WaitIdle(TfVarnik* main, int timeoutMs = 30000) {
    return QTest::qWaitFor([main] { return !main->Controller().Busy(); }, timeoutMs);
}

// Connects the main window and waits for the end of it; whether it is connected then.
inline bool ConnectAndWait(TfVarnik* main) {
    main->Connect();
    return WaitIdle(main) && main->Session->Connected();
}
