/*
 * Picks the model and platform for a request and converts routes to and from JSON and text.
 * Lookups go through route(), which finds a configured route by key; defaultRoute() and
 * mediaRoute() fall back on the plain default and small model fields when it finds none.
 */
#include "services/dorvik/models/DorvikRoutingAccess.h"

#include <QtCore/QJsonArray>
#include <QtCore/QStringList>

namespace pellum::dorvik {

// The key is left out, which is why fromJson() takes it as a separate argument.
QJsonObject DorvikRoute::toJson() const
{
    QJsonArray names;
    for (MediaModality m : modalities)
        names.append(mediaModalityName(m));
    return QJsonObject{{QStringLiteral("model"), model},
                       {QStringLiteral("platform"), platform},
                       {QStringLiteral("modalities"), names}};
}

DorvikRoute DorvikRoute::fromJson(const QString& key, const QJsonObject& object)
{
    DorvikRoute route;
    route.key = key;
    // A missing or non-string value gives an empty string, so reading never fails here.
    route.model = object.value(QStringLiteral("model")).toString();
    route.platform = object.value(QStringLiteral("platform")).toString();
    route.modalities = parseMediaModalities(object.value(QStringLiteral("modalities")).toArray());
    return route;
}

QString DorvikRoute::toString() const
{
    // The four-argument arg() replaces all places in one pass, so a "%1" inside a model name is
    // left alone.
    return QStringLiteral("DorvikRoute(%1: %2 on %3, %4)").arg(key, model, platform, encodeMediaModalities(modalities));
}

std::optional<DorvikRoute> DorvikRoutingAccess::route(const QString& key) const
{
    for (const DorvikRoute& r : routes)
        if (r.key == key && r.isSet())
            return r;
    return std::nullopt;
}

DorvikRoute DorvikRoutingAccess::defaultRoute() const
{
    if (auto r = route(QStringLiteral("default")))
        return *r;
    return DorvikRoute{QStringLiteral("default"), defaultModel, defaultPlatform, defaultModalities};
}

DorvikRoute DorvikRoutingAccess::mediaRoute(MediaModality modality) const
{
    if (auto r = route(mediaModalityName(modality)))
        return *r;
    const QString vertex = QStringLiteral("vertex");
    // The small model serves media only when its platform is vertex. Otherwise the default model
    // is returned, with vertex as platform whatever defaultPlatform holds.
    if (!smallModel.isEmpty() && smallPlatform == vertex)
        return DorvikRoute{QStringLiteral("small"), smallModel, vertex, smallModalities};
    return DorvikRoute{QStringLiteral("default"), defaultModel, vertex, defaultModalities};
}

QString DorvikRoutingAccess::toString() const
{
    QStringList routeTexts;
    for (const DorvikRoute& r : routes)
        routeTexts << r.toString();
    QStringList parts{
        QStringLiteral("largePlatform: ") + largePlatform,
        QStringLiteral("smallPlatform: ") + smallPlatform,
        QStringLiteral("defaultPlatform: ") + defaultPlatform,
        QStringLiteral("expiry: ") + routingTimeText(expiry),
        QStringLiteral("largeModel: ") + largeModel,
        QStringLiteral("smallModel: ") + smallModel,
        QStringLiteral("defaultModel: ") + defaultModel,
        QStringLiteral("defaultModalities: ") + encodeMediaModalities(defaultModalities),
        QStringLiteral("smallModalities: ") + encodeMediaModalities(smallModalities),
        QStringLiteral("routes: [") + routeTexts.join(QStringLiteral(", ")) + QLatin1Char(']'),
        QStringLiteral("updatedAt: ") + routingTimeText(updatedAt),
    };
    return QStringLiteral("DorvikRoutingAccess(") + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QString routingTimeText(const QDateTime& time)
{
    // Converting to UTC gives the same text for the same instant in any zone; an invalid time
    // gives an empty string.
    return time.toUTC().toString(Qt::ISODateWithMs);
}

} // namespace pellum::dorvik
