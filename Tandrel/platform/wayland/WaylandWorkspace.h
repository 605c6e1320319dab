#pragma once

#include "platform/Workspace.h"

#include <QList>
#include <QString>

#include <memory>

struct zwlr_foreign_toplevel_handle_v1;
struct zwlr_foreign_toplevel_manager_v1;
class WaylandConnection;

// The compositor's top-level windows through zwlr_foreign_toplevel_management_v1: the active
// window's app id, and activating a window again. Without the protocol there is no frontmost
// program. AppWindow::window is a number of ours for each toplevel, never reused.
class WaylandWorkspace : public Workspace
{
public:
    // ownAppId: the app id of our own windows, which never count as the frontmost program.
    WaylandWorkspace(std::shared_ptr<WaylandConnection> connection, const QString &ownAppId);
    ~WaylandWorkspace() override;

    bool isAvailable() const { return m_manager != nullptr; }
    std::optional<AppWindow> frontmostApplication() const override;
    bool isActive(const AppWindow &app) const override;
    void activate(const AppWindow &app) override;

private:
    struct Toplevel
    {
        WaylandWorkspace *workspace = nullptr;
        zwlr_foreign_toplevel_handle_v1 *handle = nullptr;
        quint32 id = 0;
        QString appId;
        bool activated = false;
        // What the compositor has sent since its last done event.
        QString pendingAppId;
        bool pendingActivated = false;
    };
    static void toplevelAdded(void *data, zwlr_foreign_toplevel_manager_v1 *,
                              zwlr_foreign_toplevel_handle_v1 *handle);
    static void managerFinished(void *data, zwlr_foreign_toplevel_manager_v1 *);
    static void appIdChanged(void *data, zwlr_foreign_toplevel_handle_v1 *, const char *appId);
    static void stateChanged(void *data, zwlr_foreign_toplevel_handle_v1 *, struct wl_array *state);
    static void done(void *data, zwlr_foreign_toplevel_handle_v1 *);
    static void closed(void *data, zwlr_foreign_toplevel_handle_v1 *);
    const Toplevel *find(quint32 id) const;

    std::shared_ptr<WaylandConnection> m_connection;
    QString m_ownAppId;
    zwlr_foreign_toplevel_manager_v1 *m_manager = nullptr;
    // Owned here; each toplevel's listener data points into its own allocation.
    QList<std::shared_ptr<Toplevel>> m_toplevels;
    quint32 m_nextId = 1;
};
