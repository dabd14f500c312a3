/*
 * Looks labels up in a set that is read from a resource on first use and then kept. If the
 * resource can't be opened, the empty set is kept as well, so contains() is then false for every
 * label.
 */
#include "core/net/TopLevelDomains.h"

#include <QtCore/QFile>
#include <QtCore/QSet>

namespace pellum::net {

namespace {

QSet<QString> load()
{
    QSet<QString> labels;
    QFile file(QStringLiteral(":/pellum/data/tlds.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return labels;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray& line : lines) {
        // Trimming also removes the carriage return that a CRLF file leaves after the split at
        // '\n'.
        const QByteArray label = line.trimmed().toLower();
        if (!label.isEmpty() && !label.startsWith('#'))
            labels.insert(QString::fromLatin1(label));
    }
    return labels;
}

const QSet<QString>& labels()
{
    static const QSet<QString> s_labels = load();
    return s_labels;
}

} // namespace

bool TopLevelDomains::contains(const QString& label)
{
    // The lookup doesn't fold case, so "COM" is not found where "com" is.
    return labels().contains(label);
}

qsizetype TopLevelDomains::size()
{
    return labels().size();
}

} // namespace pellum::net
