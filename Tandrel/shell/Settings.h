#pragma once

#include <QKeySequence>
#include <QString>

class LoginItems;
class SystemLog;

// The user's settings ($XDG_CONFIG_HOME/Tandrel/Tandrel.conf through QSettings). Every key and
// default is named here and nowhere else. Read where they take effect; nothing caches them.
namespace Settings {

inline constexpr int defaultMaxItems = 500;

void registerDefaults();

// 64-bit: a limit the user set in Tandrel.conf is used as it stands, however large.
qint64 maxItems();
void setMaxItems(qint64 value);
bool pasteDirectly();
void setPasteDirectly(bool value);
// What the desktop portal returned when it let us send keystrokes, to be let again without
// asking; empty when none is kept. Setting it empty removes it.
QString keyboardRestoreToken();
void setKeyboardRestoreToken(const QString &token);
bool previewImagesOnHover();
void setPreviewImagesOnHover(bool value);

// The global hot keys (an empty sequence: none). Setting the registered default removes the
// user's value, so the default stays unwritten.
inline const QKeySequence defaultPopupHotKey{Qt::META | Qt::SHIFT | Qt::Key_C};
inline const QKeySequence defaultCaptureHotKey{Qt::META | Qt::ALT | Qt::SHIFT | Qt::Key_3};
QKeySequence popupHotKey();
void setPopupHotKey(const QKeySequence &keys);
QKeySequence captureHotKey();
void setCaptureHotKey(const QKeySequence &keys);

// Launch at login is not a key: it is whether the login item exists.
bool launchAtLogin(const LoginItems &loginItems);
// Logs "Tandrel: launch-at-login change failed: …" on failure.
void setLaunchAtLogin(LoginItems &loginItems, SystemLog &log, bool enabled);

} // namespace Settings
