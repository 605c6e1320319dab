#pragma once

#include "platform/SystemLog.h"

#include <QStringList>

// Keeps the logged lines for assertions.
class FakeSystemLog : public SystemLog
{
public:
    void log(const QString &line) override { m_lines.append(line); }
    QStringList lines() const { return m_lines; }

private:
    QStringList m_lines;
};
