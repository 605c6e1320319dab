#pragma once

#include <QLatin1StringView>
#include <QStringList>

// X11 target names for the pasteboard types the watcher and the paster use.
namespace ClipboardTypes {

// Plain text targets, best first: UTF-8 targets before the legacy ones.
inline const QStringList &textTypes()
{
    static const QStringList types{QStringLiteral("UTF8_STRING"),
                                   QStringLiteral("text/plain;charset=utf-8"),
                                   QStringLiteral("text/plain"), QStringLiteral("STRING")};
    return types;
}

inline constexpr QLatin1StringView png{"image/png"};
inline constexpr QLatin1StringView tiff{"image/tiff"};
inline constexpr QLatin1StringView jpeg{"image/jpeg"};
inline constexpr QLatin1StringView uriList{"text/uri-list"};
inline constexpr QLatin1StringView gnomeCopiedFiles{"x-special/gnome-copied-files"};
// Password managers mark their copies with this target; the value "secret" conceals the copy.
inline constexpr QLatin1StringView passwordManagerHint{"x-kde-passwordManagerHint"};
inline constexpr QLatin1StringView passwordManagerSecret{"secret"};
// What a secret password-manager copy is reported as to the store.
inline constexpr QLatin1StringView concealedType{"org.nspasteboard.ConcealedType"};

// Targets that describe the selection protocol itself rather than a data format.
inline bool isMetaTarget(const QString &target)
{
    static const QStringList meta{QStringLiteral("TARGETS"),   QStringLiteral("MULTIPLE"),
                                  QStringLiteral("TIMESTAMP"), QStringLiteral("SAVE_TARGETS"),
                                  QStringLiteral("DELETE"),    QStringLiteral("INCR")};
    return meta.contains(target);
}

} // namespace ClipboardTypes
