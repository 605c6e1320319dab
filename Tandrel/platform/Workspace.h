#pragma once

#include <QString>

#include <optional>

// A top-level window of another program, as the window manager reports it.
struct AppWindow
{
    quint32 window = 0;
    QString name;        // display name: the class part of WM_CLASS
    QString windowClass; // WM_CLASS class, as reported
    QString instance;    // WM_CLASS instance
    bool operator==(const AppWindow &) const = default;
};

// The window manager's view of which program is in front.
class Workspace
{
public:
    virtual ~Workspace() = default;
    // The active window; none when there is none or when it is one of our own windows.
    virtual std::optional<AppWindow> frontmostApplication() const = 0;
    virtual bool isActive(const AppWindow &app) const = 0;
    virtual void activate(const AppWindow &app) = 0;
};
