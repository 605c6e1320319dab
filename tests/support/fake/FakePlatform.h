#pragma once

#include "fake/FakeHotKeyBackend.h"
#include "fake/FakeKeySender.h"
#include "fake/FakeLoginItems.h"
#include "fake/FakeNotifier.h"
#include "fake/FakePasteboard.h"
#include "fake/FakeSystemLog.h"
#include "fake/FakeWorkspace.h"
#include "platform/PlatformServices.h"

// A fake of every platform service. take() hands them to the application, which then owns them;
// the references stay usable while the application lives.
class FakePlatform
{
    // First, so that the references below bind to the fakes it holds.
    PlatformServices m_services = makeServices();

public:
    PlatformServices take() { return std::move(m_services); }

    FakeSystemLog &log = static_cast<FakeSystemLog &>(*m_services.systemLog);
    FakePasteboard &pasteboard = static_cast<FakePasteboard &>(*m_services.pasteboard);
    FakeWorkspace &workspace = static_cast<FakeWorkspace &>(*m_services.workspace);
    FakeKeySender &keys = static_cast<FakeKeySender &>(*m_services.keySender);
    FakeLoginItems &login = static_cast<FakeLoginItems &>(*m_services.loginItems);
    FakeHotKeyBackend &hotKeys = static_cast<FakeHotKeyBackend &>(*m_services.hotKeyBackend);
    FakeNotifier &notifier = static_cast<FakeNotifier &>(*m_services.notifier);

private:
    static PlatformServices makeServices()
    {
        PlatformServices services;
        services.systemLog = std::make_unique<FakeSystemLog>();
        services.pasteboard = std::make_unique<FakePasteboard>();
        services.workspace = std::make_unique<FakeWorkspace>();
        services.keySender = std::make_unique<FakeKeySender>();
        services.loginItems = std::make_unique<FakeLoginItems>();
        services.hotKeyBackend = std::make_unique<FakeHotKeyBackend>();
        services.notifier = std::make_unique<FakeNotifier>();
        // A capture tool that always fails: the failure is logged, nothing reaches the clipboard.
        services.captureProgram = QStringLiteral("false");
        return services;
    }
};
