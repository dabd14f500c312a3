#include "core/ui/ChatMediaFiles.h"

#include <QtCore/QDir>
#include <QtCore/QSet>

namespace pellum::ui {

namespace {

QSet<QString>& ownPaths()
{
    static QSet<QString> paths;
    return paths;
}

QString canonical(const QString& path)
{
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

} // namespace

void OwnMediaPaths::remember(const QString& path)
{
    if (!path.isEmpty())
        ownPaths().insert(canonical(path));
}

void OwnMediaPaths::forget(const QString& path)
{
    ownPaths().remove(canonical(path));
}

bool OwnMediaPaths::isOwn(const QString& path)
{
    return !path.isEmpty() && ownPaths().contains(canonical(path));
}

void OwnMediaPaths::clear()
{
    ownPaths().clear();
}

} // namespace pellum::ui
