#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace pellum::test {

//! Collects every log message written while it lives (and still forwards nothing to the
//! console). One at a time.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines() const;
    bool contains(const QString& line) const;
    int count(const QString& line) const;
    //! True when a captured line starts with \a prefix.
    bool containsPrefix(const QString& prefix) const;
    void clear();
};

} // namespace pellum::test
