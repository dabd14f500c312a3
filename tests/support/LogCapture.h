#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace pellum::test {

//! Collects every log message written while it lives (and still forwards nothing to the
//! console), with the logging category it went to. One at a time. Tests read captured
//! lines only through it.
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
    //! How many lines written to the logging category \a category ("services.chat.service")
    //! contain \a part.
    int countIn(const QString& category, const QString& part) const;
    void clear();
};

} // namespace pellum::test
