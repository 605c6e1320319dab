#pragma once

#include "platform/KeySender.h"

#include <QList>

// Records paste keystrokes instead of sending them.
class FakeKeySender : public KeySender
{
    Q_OBJECT
public:
    bool isTrusted() const override
    {
        ++m_trustQueries;
        return m_trusted;
    }
    void sendPaste(const std::optional<AppWindow> &target) override { m_pastes.append(target); }
    QString unavailableReason() const override { return m_trusted ? QString() : m_reason; }
    void requestAccess() override { ++m_accessRequests; }

    void setTrusted(bool trusted) { m_trusted = trusted; }
    // As a desktop's late answer: changes what is reported and says so.
    void changeAvailability(bool trusted, const QString &reason)
    {
        m_trusted = trusted;
        m_reason = reason;
        emit availabilityChanged();
    }
    // One element per sendPaste() call, with the target it was given.
    QList<std::optional<AppWindow>> pastes() const { return m_pastes; }
    int trustQueries() const { return m_trustQueries; }
    int accessRequests() const { return m_accessRequests; }

private:
    bool m_trusted = true;
    QString m_reason = QStringLiteral("no way to send keystrokes here");
    mutable int m_trustQueries = 0;
    int m_accessRequests = 0;
    QList<std::optional<AppWindow>> m_pastes;
};
