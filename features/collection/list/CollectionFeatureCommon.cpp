/*
 * Builds the location of a collection's page and sorts failures into the coarse types used for
 * analytics.
 */
#include "features/collection/list/CollectionFeatureCommon.h"

#include "core/errors/Errors.h"
#include "services/supabase/SupabaseErrors.h"

#include <QtCore/QUrl>

namespace pellum::collection {

QString collectionDetailsLocation(const QString& uid, const std::vector<std::pair<QString, QString>>& query)
{
    // Percent-encoding leaves only ASCII, so the Latin-1 conversion loses nothing; a uid "a/b"
    // becomes "a%2Fb" and stays one path segment.
    QString location = QStringLiteral("/home/collections/") + QString::fromLatin1(QUrl::toPercentEncoding(uid));
    QStringList pairs;
    for (const auto& [key, value] : query)
        pairs << QString::fromLatin1(QUrl::toPercentEncoding(key)) + QLatin1Char('=')
                     + QString::fromLatin1(QUrl::toPercentEncoding(value));
    if (!pairs.isEmpty())
        location += QLatin1Char('?') + pairs.join(QLatin1Char('&'));
    return location;
}

std::string collectionFailureType(const std::exception_ptr& error)
{
    // Rethrowing a null exception_ptr is undefined, so null is answered first.
    if (!error)
        return "unknown";
    try {
        // The type held by an exception_ptr can only be matched by throwing it again.
        std::rethrow_exception(error);
    } catch (const supabase::BackendNetworkError&) {
        return "network";
    } catch (const supabase::AuthRetryableFetchException&) {
        return "network";
    } catch (const TimeoutError&) {
        return "network";
    } catch (...) {
        return "unknown";
    }
}

} // namespace pellum::collection
