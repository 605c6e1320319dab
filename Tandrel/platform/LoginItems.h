#pragma once

#include <QString>

#include <optional>

// Starting the program at login (an XDG autostart entry on Linux).
class LoginItems
{
public:
    virtual ~LoginItems() = default;
    // False when the program does not know its own executable path.
    virtual bool canChange() const = 0;
    virtual bool isEnabled() const = 0;
    // An error description on failure.
    virtual std::optional<QString> setEnabled(bool enabled) = 0;
};
