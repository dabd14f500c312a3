/*
 * Turns the request log into a list of tool definitions and a list of the demo model's calls, in
 * two passes. The first parses each request, collects the definitions and files the tools of each
 * demo-answered request under the id base computed from its body. The second walks the messages of
 * all requests and uses a call's id to find the request that it answered. The passes stay separate
 * so that all offers are known before any call is looked up.
 */
#include "tests/app/ToolCallLog.h"

#include <QtCore/QJsonDocument>

#include <cstdint>
#include <map>
#include <set>

namespace pellum::test::walkthrough {

namespace {

//! The id base the demo model gives its calls in answer to a request of \a body: "call_" and
//! the first 12 hex digits of the body's 64-bit FNV-1a hash; its calls add "_1", "_2", ...
QString demoCallBase(const QByteArray& body)
{
    std::uint64_t h = 1469598103934665603ULL;
    for (const char c : body) {
        // Without the cast, a byte above 0x7f would be sign-extended where char is signed, and
        // would flip the upper bits of the hash as well.
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ULL;
    }
    // Padding to 16 digits comes before the cut, so that a hash with leading zeros still gives its
    // top 48 bits. The closing underscore belongs to the base, and the lookup of calls keeps it
    // too.
    return QStringLiteral("call_") + QString::number(h, 16).rightJustified(16, QLatin1Char('0')).left(12) + QLatin1Char('_');
}

} // namespace

QJsonObject offeredToolsAndDemoCalls(const QJsonArray& requests, const QStringList& closedSpans)
{
    // Each distinct definition once, closed when any request of a closed span sent it.
    std::vector<QByteArray> order;
    std::map<QByteArray, QJsonObject> definitions;
    std::map<QString, QJsonObject> demoOffers; // id base -> tool name -> parameters
    std::vector<QJsonObject> bodies;
    for (const QJsonValue& entry : requests) {
        // The hash needs the body's text as logged; writing the parsed object out again could
        // change spacing or key order, and no id would match.
        const QByteArray raw = entry.toObject().value(QStringLiteral("body")).toString().toUtf8();
        const bool closed = closedSpans.contains(entry.toObject().value(QStringLiteral("span_name")).toString());
        const QJsonObject body = QJsonDocument::fromJson(raw).object();
        bodies.push_back(body);
        QJsonObject offered;
        for (const QJsonValue& tool : body.value(QStringLiteral("tools")).toArray()) {
            const QJsonObject function = tool.toObject().value(QStringLiteral("function")).toObject();
            const QString name = function.value(QStringLiteral("name")).toString();
            // A tool without parameters is sent without the key, and takes no arguments.
            const QJsonValue parameters = function.value(QStringLiteral("parameters"));
            // Inserting an undefined value into a QJsonObject removes the key, so an explicit null
            // is what records that the tool was offered.
            offered.insert(name, parameters.isUndefined() ? QJsonValue(QJsonValue::Null) : parameters);
            // QJsonObject keeps its keys sorted, so schemas that differ only in key order or
            // spacing give the same key.
            const QByteArray key = name.toUtf8() + ' ' + QJsonDocument(parameters.toObject()).toJson(QJsonDocument::Compact);
            auto [known, added] = definitions.try_emplace(key, QJsonObject{{QStringLiteral("name"), name}});
            if (added) {
                order.push_back(key);
                if (!parameters.isUndefined())
                    known->second.insert(QStringLiteral("parameters"), parameters);
                known->second.insert(QStringLiteral("may_be_open"), true);
            }
            // The mark is set only when a definition is first added, so once removed it stays
            // away, whatever order the requests come in.
            if (closed)
                known->second.remove(QStringLiteral("may_be_open"));
        }
        if (entry.toObject().value(QStringLiteral("answered_by")).toString() == QLatin1String("demo") && !offered.isEmpty())
            demoOffers[demoCallBase(raw)] = offered;
    }
    QJsonArray calls;
    std::set<QString> seenCalls;
    for (const QJsonObject& body : bodies) {
        for (const QJsonValue& message : body.value(QStringLiteral("messages")).toArray()) {
            for (const QJsonValue& value : message.toObject().value(QStringLiteral("tool_calls")).toArray()) {
                const QJsonObject call = value.toObject();
                const QString id = call.value(QStringLiteral("id")).toString();
                // Cuts the call's number off: "call_0123456789ab_2" becomes "call_0123456789ab_".
                // An id without an underscore becomes empty and finds no offer.
                const auto offer = demoOffers.find(id.left(id.lastIndexOf(QLatin1Char('_')) + 1));
                // A conversation's later requests repeat its earlier messages, so a call is taken
                // only the first time its id is met.
                if (offer == demoOffers.end() || !seenCalls.insert(id).second)
                    continue;
                const QJsonObject function = call.value(QStringLiteral("function")).toObject();
                const QString name = function.value(QStringLiteral("name")).toString();
                QJsonObject read{{QStringLiteral("tool"), name},
                                 {QStringLiteral("arguments"), function.value(QStringLiteral("arguments")).toString()}};
                if (offer->second.contains(name))
                    read.insert(QStringLiteral("parameters"), offer->second.value(name));
                calls.append(read);
            }
        }
    }
    QJsonArray tools;
    // The map is sorted by key; going through order lists the tools as they were first sent.
    for (const QByteArray& key : order)
        tools.append(definitions[key]);
    return {{QStringLiteral("tools"), tools}, {QStringLiteral("calls"), calls}};
}

} // namespace pellum::test::walkthrough
