/*
 * Emits signals for navigation instead of changing a page stack itself; the depth that decides
 * whether a pop is allowed comes back in through setDepth.
 */
#include "app/StackNavigator.h"

#include <QtCore/QUrl>

namespace pellum::app {

void StackNavigator::pop()
{
    if (canPop())
        emit popRequested();
}

void StackNavigator::go(const QString& location)
{
    const QUrl url(location);
    // A key repeated in the query keeps its last value, since insert replaces.
    QVariantMap query;
    for (const auto& [key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
        query.insert(key, value);
    const QString path = url.path();
    if (path == QStringLiteral("/login/otp"))
        emit pushRequested(path, query);
    else
        emit replaceRequested(path, query);
}

void StackNavigator::setDepth(int depth)
{
    if (depth == m_depth)
        return;
    m_depth = depth;
    emit depthChanged();
}

} // namespace pellum::app
