/*
 * Puts a handler in place of Qt's process-wide one and stores each message with its category. The
 * handler is a plain function, so the store is global, and the mutex guards it because messages
 * can come from several threads. Entry i of one list belongs to entry i of the other, so both are
 * appended to and cleared together under the lock.
 */
#include "tests/support/LogCapture.h"

#include <algorithm>

#include <QtCore/QLoggingCategory>
#include <QtCore/QMutex>
#include <QtCore/QtGlobal>

namespace pellum::test {

namespace {

QMutex g_mutex;
QStringList g_lines;
QStringList g_categories;
QtMessageHandler g_previous = nullptr;

void handler(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    QMutexLocker locker(&g_mutex);
    g_lines.append(message);
    g_categories.append(QString::fromLatin1(context.category ? context.category : "default"));
}

} // namespace

LogCapture::LogCapture()
{
    QLoggingCategory::setFilterRules(QStringLiteral("core.lifecycle.debug=true\napp.debug=true"));
    // Emptied before the handler goes in, so that lines left by an earlier capture are not
    // counted.
    clear();
    g_previous = qInstallMessageHandler(handler);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(g_previous);
}

QStringList LogCapture::lines() const
{
    QMutexLocker locker(&g_mutex);
    return g_lines;
}

bool LogCapture::contains(const QString& line) const
{
    // Matches a whole line, not a part of one.
    return lines().contains(line);
}

int LogCapture::count(const QString& line) const
{
    return static_cast<int>(lines().count(line));
}

bool LogCapture::containsPrefix(const QString& prefix) const
{
    const QStringList captured = lines();
    return std::any_of(captured.begin(), captured.end(), [&prefix](const QString& line) { return line.startsWith(prefix); });
}

int LogCapture::countIn(const QString& category, const QString& part) const
{
    QMutexLocker locker(&g_mutex);
    int n = 0;
    for (qsizetype i = 0; i < g_lines.size(); ++i) {
        if (g_categories[i] == category && g_lines[i].contains(part))
            ++n;
    }
    return n;
}

void LogCapture::clear()
{
    QMutexLocker locker(&g_mutex);
    g_lines.clear();
    g_categories.clear();
}

} // namespace pellum::test
