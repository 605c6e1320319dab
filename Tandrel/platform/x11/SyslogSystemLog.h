#pragma once

#include "platform/SystemLog.h"

// Writes each line to standard error and to syslog under the identity "tandrel".
class SyslogSystemLog : public SystemLog
{
public:
    SyslogSystemLog();
    ~SyslogSystemLog() override;
    SyslogSystemLog(const SyslogSystemLog &) = delete;
    SyslogSystemLog &operator=(const SyslogSystemLog &) = delete;

    void log(const QString &line) override;
};
