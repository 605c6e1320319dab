#pragma once

#include "platform/Workspace.h"

#include <QList>

// A window manager whose active window the test sets. activate() makes the window active.
class FakeWorkspace : public Workspace
{
public:
    std::optional<AppWindow> frontmostApplication() const override { return m_frontmost; }
    bool isActive(const AppWindow &app) const override { return m_frontmost == app; }
    void activate(const AppWindow &app) override
    {
        m_activated.append(app);
        m_frontmost = app;
    }

    void setFrontmost(const std::optional<AppWindow> &app) { m_frontmost = app; }
    QList<AppWindow> activated() const { return m_activated; }

private:
    std::optional<AppWindow> m_frontmost;
    QList<AppWindow> m_activated;
};
