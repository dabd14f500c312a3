#include "services/extraction/fill/ExtractionFillOffer.h"

#include "core/errors/RequiredPorts.h"

#include <QtCore/QJsonArray>

namespace pellum::extraction {

namespace extraction_fill_offer {

QStringList uidList(const QJsonValue& value)
{
    QStringList out;
    for (const QJsonValue& item : value.toArray())
        if (item.isString() && !out.contains(item.toString()))
            out << item.toString();
    return out;
}

std::map<QString, QStringList> uidMap(const QJsonValue& value)
{
    std::map<QString, QStringList> out;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        QStringList uids = uidList(it.value());
        if (!uids.isEmpty())
            out.emplace(it.key(), std::move(uids));
    }
    return out;
}

QJsonObject mapJson(const std::map<QString, QStringList>& map)
{
    QJsonObject out;
    for (const auto& [uid, fields] : map)
        out.insert(uid, QJsonArray::fromStringList(fields));
    return out;
}

} // namespace extraction_fill_offer

QStringList ExtractionFillOffered::updated() const
{
    QStringList out;
    for (const auto& [uid, list] : fields)
        if (!list.isEmpty())
            out << uid;
    for (const auto& [uid, list] : options)
        if (!list.isEmpty() && !out.contains(uid))
            out << uid;
    return out;
}

bool ExtractionFillOffered::isEmpty() const
{
    return fresh.isEmpty() && updated().isEmpty();
}

ExtractionFillOffered ExtractionFillOffered::within(const QSet<QString>& collectionUids) const
{
    ExtractionFillOffered out;
    for (const QString& uid : fresh)
        if (collectionUids.contains(uid))
            out.fresh << uid;
    for (const auto& [uid, list] : fields)
        if (collectionUids.contains(uid))
            out.fields.emplace(uid, list);
    for (const auto& [uid, list] : options)
        if (collectionUids.contains(uid))
            out.options.emplace(uid, list);
    return out;
}

bool ExtractionFillOffered::offers(const QString& collectionUid) const
{
    return fresh.contains(collectionUid) || updated().contains(collectionUid);
}

ExtractionFillOffered ExtractionFillOffered::withFresh(const QStringList& collectionUids) const
{
    ExtractionFillOffered out = *this;
    for (const QString& uid : collectionUids)
        if (!out.fresh.contains(uid))
            out.fresh << uid;
    return out;
}

QJsonObject ExtractionFillOffered::toJson() const
{
    return {{QStringLiteral("fresh"), QJsonArray::fromStringList(fresh)},
            {QStringLiteral("fields"), extraction_fill_offer::mapJson(fields)},
            {QStringLiteral("options"), extraction_fill_offer::mapJson(options)}};
}

ExtractionFillOffered ExtractionFillOffered::fromJson(const QJsonObject& json)
{
    ExtractionFillOffered out;
    out.fresh = extraction_fill_offer::uidList(json.value(QStringLiteral("fresh")));
    out.fields = extraction_fill_offer::uidMap(json.value(QStringLiteral("fields")));
    out.options = extraction_fill_offer::uidMap(json.value(QStringLiteral("options")));
    return out;
}

ExtractionFillOffer::ExtractionFillOffer(Ports ports) : m_ports(std::move(ports))
{
    requirePorts("ExtractionFillOffer",
                 {{"scope", bool(m_ports.scope)}, {"read", bool(m_ports.read)}, {"write", bool(m_ports.write)}});
}

Future<ExtractionFillOffered> ExtractionFillOffer::load()
{
    Future<void> loaded = m_changes.run([this] { return loadNow(); });
    co_await loaded;
    co_return m_offered.value();
}

Future<void> ExtractionFillOffer::loadNow()
{
    const auto scope = m_ports.scope();
    if (scope == m_loadedFor)
        co_return;
    if (!scope) {
        m_loadedFor.reset();
        m_offered.replaceIfChanged({});
        co_return;
    }
    Future<std::optional<QJsonObject>> read = m_ports.read(scope->first);
    const std::optional<QJsonObject> stored = co_await read;
    m_loadedFor = scope;
    m_offered.replaceIfChanged(stored ? ExtractionFillOffered::fromJson(*stored) : ExtractionFillOffered{});
}

Future<void> ExtractionFillOffer::addNew(QStringList collectionUids)
{
    return m_changes.run([this, collectionUids] { return addNow(collectionUids); });
}

Future<void> ExtractionFillOffer::addNow(QStringList collectionUids)
{
    Future<void> loaded = loadNow();
    co_await loaded;
    const auto scope = m_ports.scope();
    if (!scope || collectionUids.isEmpty())
        co_return;
    const ExtractionFillOffered next = m_offered.value().withFresh(collectionUids);
    // Named first: a temporary built inside the awaited call is not safe in a coroutine here.
    std::optional<QJsonObject> stored;
    if (!next.isEmpty())
        stored = next.toJson();
    Future<void> written = m_ports.write(scope->first, std::move(stored));
    co_await written;
    m_offered.replaceIfChanged(next);
}

Future<void> ExtractionFillOffer::reject()
{
    return m_changes.run([this] { return rejectNow(); });
}

Future<void> ExtractionFillOffer::rejectNow()
{
    const auto scope = m_ports.scope();
    if (scope) {
        Future<void> cleared = m_ports.write(scope->first, std::nullopt);
        co_await cleared;
    }
    m_offered.replaceIfChanged({});
}

} // namespace pellum::extraction
