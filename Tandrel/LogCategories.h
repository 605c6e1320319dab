#pragma once

#include <QLoggingCategory>

// One category per subsystem; QT_LOGGING_RULES="tandrel.*.debug=true" shows them all. The fixed
// lines users and tests read (SystemLog) are not these.
Q_DECLARE_LOGGING_CATEGORY(lcRecorder)
Q_DECLARE_LOGGING_CATEGORY(lcPopup)
Q_DECLARE_LOGGING_CATEGORY(lcShell)
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)
