#pragma once

#include <QString>

// One line to standard error and to syslog. Lines begin "Tandrel: ".
class SystemLog
{
public:
    virtual ~SystemLog() = default;
    virtual void log(const QString &line) = 0;
};
