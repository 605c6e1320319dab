#pragma once

#include "platform/HotKeyBackend.h"
#include "platform/KeySender.h"
#include "platform/Workspace.h"

// Stand-ins for services a session cannot give yet (Wayland without an X display): nothing is in
// front, no keystroke can be sent and no key can be grabbed.
class InertWorkspace : public Workspace
{
public:
    std::optional<AppWindow> frontmostApplication() const override { return std::nullopt; }
    bool isActive(const AppWindow &) const override { return false; }
    void activate(const AppWindow &) override {}
};

class InertKeySender : public KeySender
{
public:
    bool isTrusted() const override { return false; }
    void sendPaste(const std::optional<AppWindow> &) override {}
};

class InertHotKeyBackend : public HotKeyBackend
{
    Q_OBJECT
public:
    using HotKeyBackend::HotKeyBackend;
    // The grab is refused: no global keys without a way to grab them.
    int grab(quint32, int, Qt::KeyboardModifiers) override { return refused; }
    void ungrab(quint32) override {}
    static constexpr int refused = -1;
};
