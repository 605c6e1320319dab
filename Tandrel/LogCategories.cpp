/*
 * Defines the logging categories, which by default pass info messages and above.
 */
#include "LogCategories.h"

Q_LOGGING_CATEGORY(lcRecorder, "tandrel.recorder", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPopup, "tandrel.popup", QtInfoMsg)
Q_LOGGING_CATEGORY(lcShell, "tandrel.shell", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPlatform, "tandrel.platform", QtInfoMsg)
