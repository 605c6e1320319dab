/*
 * Holds the process-wide syslog connection open for the object's lifetime; "%s" keeps percent
 * signs in a line literal.
 */
#include "SyslogSystemLog.h"

#include <cstdio>

#include <syslog.h>

SyslogSystemLog::SyslogSystemLog()
{
    openlog("tandrel", LOG_PID, LOG_USER);
}

SyslogSystemLog::~SyslogSystemLog()
{
    closelog();
}

void SyslogSystemLog::log(const QString &line)
{
    const QByteArray text = line.toUtf8();
    std::fprintf(stderr, "%s\n", text.constData());
    std::fflush(stderr);
    syslog(LOG_NOTICE, "%s", text.constData());
}
