#pragma once

#include "platform/LoginItems.h"

// An XDG autostart entry, $XDG_CONFIG_HOME/autostart/tandrel.desktop, that starts this program.
class XdgLoginItems : public LoginItems
{
public:
    // executable: the program to start; empty means the running program.
    explicit XdgLoginItems(const QString &executable = {});

    bool canChange() const override;
    bool isEnabled() const override;
    std::optional<QString> setEnabled(bool enabled) override;

    QString entryPath() const;
    // The Exec value for path: quoted and escaped as desktop entries require; none when the path
    // cannot be written in a desktop entry at all.
    static std::optional<QString> execValue(const QString &path);

private:
    QString m_executable;
};
