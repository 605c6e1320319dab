#include "shell/Settings.h"

#include <QSettings>
#include <QVariantMap>

#include <limits>

#include "platform/LoginItems.h"
#include "platform/SystemLog.h"

namespace Settings {
namespace {

const QString maxItemsKey = QStringLiteral("maxItems");
const QString pasteDirectlyKey = QStringLiteral("pasteDirectly");
const QString previewImagesOnHoverKey = QStringLiteral("previewImagesOnHover");
const QString popupHotKeyKey = QStringLiteral("popupHotKey");
const QString captureHotKeyKey = QStringLiteral("captureHotKey");
const QString keyboardRestoreTokenKey = QStringLiteral("keyboardRestoreToken");

// The registration domain: answers keys the user never set, and is never written to disk, so a
// later release can change a default for everybody who kept it.
QVariantMap &registeredDefaults()
{
    static QVariantMap defaults;
    return defaults;
}

QSettings userSettings()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tandrel"),
                     QStringLiteral("Tandrel"));
}

QVariant value(const QString &key)
{
    return userSettings().value(key, registeredDefaults().value(key));
}

void setValue(const QString &key, const QVariant &value)
{
    userSettings().setValue(key, value);
}

// Stored in Qt's portable form ("Meta+Shift+C"), which does not change with the locale.
QKeySequence keySequence(const QString &key)
{
    return QKeySequence::fromString(value(key).toString(), QKeySequence::PortableText);
}

void setKeySequence(const QString &key, const QKeySequence &keys)
{
    const QString text = keys.toString(QKeySequence::PortableText);
    if (text == registeredDefaults().value(key).toString())
        userSettings().remove(key);
    else
        setValue(key, text);
}

} // namespace

void registerDefaults()
{
    registeredDefaults() = QVariantMap{
        {maxItemsKey, defaultMaxItems},
        {pasteDirectlyKey, true},
        {previewImagesOnHoverKey, true},
        {popupHotKeyKey, defaultPopupHotKey.toString(QKeySequence::PortableText)},
        {captureHotKeyKey, defaultCaptureHotKey.toString(QKeySequence::PortableText)},
    };
}

qint64 maxItems()
{
    const QVariant stored = value(maxItemsKey);
    bool ok = false;
    const qint64 limit = stored.toLongLong(&ok);
    if (ok)
        return limit;
    // A number past 64 bits means "keep everything", not a wrap-around that empties the history.
    const double number = stored.toDouble(&ok);
    if (ok && number >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    return limit;
}

void setMaxItems(qint64 value)
{
    setValue(maxItemsKey, value);
}

bool pasteDirectly()
{
    return value(pasteDirectlyKey).toBool();
}

void setPasteDirectly(bool value)
{
    setValue(pasteDirectlyKey, value);
}

QString keyboardRestoreToken()
{
    return value(keyboardRestoreTokenKey).toString();
}

void setKeyboardRestoreToken(const QString &token)
{
    if (token.isEmpty())
        userSettings().remove(keyboardRestoreTokenKey);
    else
        setValue(keyboardRestoreTokenKey, token);
}

bool previewImagesOnHover()
{
    return value(previewImagesOnHoverKey).toBool();
}

void setPreviewImagesOnHover(bool value)
{
    setValue(previewImagesOnHoverKey, value);
}

QKeySequence popupHotKey()
{
    return keySequence(popupHotKeyKey);
}

void setPopupHotKey(const QKeySequence &keys)
{
    setKeySequence(popupHotKeyKey, keys);
}

QKeySequence captureHotKey()
{
    return keySequence(captureHotKeyKey);
}

void setCaptureHotKey(const QKeySequence &keys)
{
    setKeySequence(captureHotKeyKey, keys);
}

bool launchAtLogin(const LoginItems &loginItems)
{
    return loginItems.isEnabled();
}

void setLaunchAtLogin(LoginItems &loginItems, SystemLog &log, bool enabled)
{
    // Without its own executable path the program cannot name itself in an autostart entry.
    if (!loginItems.canChange())
        return;
    if (const std::optional<QString> error = loginItems.setEnabled(enabled))
        log.log(QStringLiteral("Tandrel: launch-at-login change failed: ") + *error);
}

} // namespace Settings
