#pragma once

#include <QKeySequence>
#include <QString>

// A key combination as this desktop writes it ("Meta+Shift+C"), as the key fields show it too.
inline QString keyText(const QKeySequence &keys)
{
    return keys.toString(QKeySequence::NativeText);
}
