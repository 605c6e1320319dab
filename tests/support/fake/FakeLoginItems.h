#pragma once

#include "platform/LoginItems.h"

#include <QList>

// A login item held in memory; setFailure() makes the next changes fail with that description.
class FakeLoginItems : public LoginItems
{
public:
    bool canChange() const override { return m_canChange; }
    bool isEnabled() const override { return m_enabled; }
    std::optional<QString> setEnabled(bool enabled) override
    {
        m_requests.append(enabled);
        if (m_failure)
            return m_failure;
        m_enabled = enabled;
        return std::nullopt;
    }

    void setCanChange(bool canChange) { m_canChange = canChange; }
    void setInitiallyEnabled(bool enabled) { m_enabled = enabled; }
    void setFailure(const std::optional<QString> &failure) { m_failure = failure; }
    // Every setEnabled() argument, in order.
    QList<bool> requests() const { return m_requests; }

private:
    bool m_canChange = true;
    bool m_enabled = false;
    std::optional<QString> m_failure;
    QList<bool> m_requests;
};
