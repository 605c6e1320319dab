#pragma once

#include "platform/KeySender.h"

#include <QList>

// Records paste keystrokes instead of sending them.
class FakeKeySender : public KeySender
{
public:
    bool isTrusted() const override
    {
        ++m_trustQueries;
        return m_trusted;
    }
    void sendPaste(const std::optional<AppWindow> &target) override { m_pastes.append(target); }
    QString unavailableReason() const override
    {
        return m_trusted ? QString() : QStringLiteral("no way to send keystrokes here");
    }

    void setTrusted(bool trusted) { m_trusted = trusted; }
    // One element per sendPaste() call, with the target it was given.
    QList<std::optional<AppWindow>> pastes() const { return m_pastes; }
    int trustQueries() const { return m_trustQueries; }

private:
    bool m_trusted = true;
    mutable int m_trustQueries = 0;
    QList<std::optional<AppWindow>> m_pastes;
};
