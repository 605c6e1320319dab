/*
 * Keeps a list of the compositor's top-level windows from the events it sends, and answers from
 * that list which program is in front. The constructor binds the manager and waits one round trip.
 * Each new window then gets a Toplevel, whose app id and state events fill pending fields that
 * done() makes current together. The queries read only the current fields, so they never see half
 * an update. Events and queries work on the same list without a lock, so both belong on one
 * thread.
 */
#include "platform/wayland/WaylandWorkspace.h"

#include "platform/wayland/WaylandConnection.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

#include <wayland-client.h>

WaylandWorkspace::WaylandWorkspace(std::shared_ptr<WaylandConnection> connection,
                                   const QString &ownAppId)
    : m_connection(std::move(connection)), m_ownAppId(ownAppId)
{
    // libwayland keeps the pointer to this table instead of copying it, so the table must outlive
    // the constructor; hence static.
    static const zwlr_foreign_toplevel_manager_v1_listener managerListener = {
        &WaylandWorkspace::toplevelAdded,
        &WaylandWorkspace::managerFinished,
    };
    m_manager = static_cast<zwlr_foreign_toplevel_manager_v1 *>(
        m_connection->bind(&zwlr_foreign_toplevel_manager_v1_interface, 3));
    // Without the manager the list stays empty: no frontmost program, isActive() is false and
    // activate() does nothing.
    if (!m_manager)
        return;
    zwlr_foreign_toplevel_manager_v1_add_listener(m_manager, &managerListener, this);
    // The existing windows arrive now, so the first question already has an answer.
    m_connection->roundtrip();
}

// The handles are destroyed before their Toplevel objects are freed, so no event can reach freed
// listener data. The flush sends the destroy requests, which are only buffered until then.
WaylandWorkspace::~WaylandWorkspace()
{
    for (const auto &t : std::as_const(m_toplevels))
        zwlr_foreign_toplevel_handle_v1_destroy(t->handle);
    if (m_manager)
        zwlr_foreign_toplevel_manager_v1_destroy(m_manager);
    m_connection->flush();
}

void WaylandWorkspace::toplevelAdded(void *data, zwlr_foreign_toplevel_manager_v1 *,
                                     zwlr_foreign_toplevel_handle_v1 *handle)
{
    static const zwlr_foreign_toplevel_handle_v1_listener handleListener = {
        [](void *, zwlr_foreign_toplevel_handle_v1 *, const char *) {}, // title
        &WaylandWorkspace::appIdChanged,
        [](void *, zwlr_foreign_toplevel_handle_v1 *, wl_output *) {}, // output_enter
        [](void *, zwlr_foreign_toplevel_handle_v1 *, wl_output *) {}, // output_leave
        &WaylandWorkspace::stateChanged,
        &WaylandWorkspace::done,
        &WaylandWorkspace::closed,
        [](void *, zwlr_foreign_toplevel_handle_v1 *, zwlr_foreign_toplevel_handle_v1 *) {
        }, // parent
    };
    auto *self = static_cast<WaylandWorkspace *>(data);
    auto toplevel = std::make_shared<Toplevel>();
    toplevel->workspace = self;
    toplevel->handle = handle;
    toplevel->id = self->m_nextId++;
    self->m_toplevels.append(toplevel);
    zwlr_foreign_toplevel_handle_v1_add_listener(handle, &handleListener, toplevel.get());
}

// The null pointer makes isAvailable() false and keeps the destructor from destroying the manager
// twice. Windows already listed stay until their own closed event.
void WaylandWorkspace::managerFinished(void *data, zwlr_foreign_toplevel_manager_v1 *)
{
    auto *self = static_cast<WaylandWorkspace *>(data);
    zwlr_foreign_toplevel_manager_v1_destroy(self->m_manager);
    self->m_manager = nullptr;
}

void WaylandWorkspace::appIdChanged(void *data, zwlr_foreign_toplevel_handle_v1 *,
                                    const char *appId)
{
    static_cast<Toplevel *>(data)->pendingAppId = QString::fromUtf8(appId);
}

// The array holds the complete set of states, not a difference, so a missing entry means the
// window is no longer active. A size of 8 bytes is two states; an empty array gives false.
void WaylandWorkspace::stateChanged(void *data, zwlr_foreign_toplevel_handle_v1 *, wl_array *state)
{
    bool activated = false;
    const auto *values = static_cast<const quint32 *>(state->data);
    for (size_t i = 0; i < state->size / sizeof(quint32); ++i)
        activated = activated || values[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED;
    static_cast<Toplevel *>(data)->pendingActivated = activated;
}

void WaylandWorkspace::done(void *data, zwlr_foreign_toplevel_handle_v1 *)
{
    auto *toplevel = static_cast<Toplevel *>(data);
    toplevel->appId = toplevel->pendingAppId;
    toplevel->activated = toplevel->pendingActivated;
}

// The workspace pointer is read first, because removing the list entry frees the Toplevel that
// data points to.
void WaylandWorkspace::closed(void *data, zwlr_foreign_toplevel_handle_v1 *handle)
{
    WaylandWorkspace *self = static_cast<Toplevel *>(data)->workspace;
    zwlr_foreign_toplevel_handle_v1_destroy(handle);
    self->m_toplevels.removeIf([handle](const auto &t) { return t->handle == handle; });
}

const WaylandWorkspace::Toplevel *WaylandWorkspace::find(quint32 id) const
{
    for (const auto &t : m_toplevels) {
        if (t->id == id)
            return t.get();
    }
    return nullptr;
}

// The first activated window decides. If it is ours the answer is none, not the next window in the
// list; an empty own app id turns that test off.
std::optional<AppWindow> WaylandWorkspace::frontmostApplication() const
{
    for (const auto &t : m_toplevels) {
        if (!t->activated)
            continue;
        if (!m_ownAppId.isEmpty() && t->appId == m_ownAppId)
            return std::nullopt;
        AppWindow app;
        app.window = t->id;
        app.name = t->appId;
        app.windowClass = t->appId;
        app.instance = t->appId;
        return app;
    }
    return std::nullopt;
}

bool WaylandWorkspace::isActive(const AppWindow &app) const
{
    const Toplevel *t = find(app.window);
    return t && t->activated;
}

// A window closed since the AppWindow was taken is no longer found by its id, so the call does
// nothing. Activation also needs a seat to act for.
void WaylandWorkspace::activate(const AppWindow &app)
{
    const Toplevel *t = find(app.window);
    if (!t || !m_connection->seat())
        return;
    zwlr_foreign_toplevel_handle_v1_activate(t->handle, m_connection->seat());
    m_connection->flush();
}
