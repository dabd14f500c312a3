/*
 * Maps between RoutePath values, their URL patterns and concrete locations. One table holds names
 * and patterns; parse and parameters turn its patterns into regular expressions to read a
 * location, and build fills the same placeholders to write one. Values are percent-encoded on the
 * way out and decoded on the way in, so a parameter survives the round trip even with a slash in
 * it.
 */
#include "app/router/RoutePath.h"

#include "core/errors/Errors.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QUrl>

namespace pellum::app {

namespace {

struct Definition
{
    RoutePath path;
    const char* name;
    const char* pattern;
};

// Rows must stand in the order of the enumerators, because definition uses the enum value as
// index: chatRoom is 9 and is found in the tenth row. A value added to the enum needs its row at
// the same place.
const Definition kDefinitions[] = {
    {RoutePath::splash, "splash", "/splash"},
    {RoutePath::login, "login", "/login"},
    {RoutePath::loginOtp, "loginOtp", "/login/otp"},
    {RoutePath::updateRequired, "updateRequired", "/update-required"},
    {RoutePath::setupCreateUser, "setupCreateUser", "/set-up/create-user"},
    {RoutePath::setupCreateOrganization, "setupCreateOrganization", "/set-up/create-organization-setup"},
    {RoutePath::home, "home", "/home"},
    {RoutePath::ai, "ai", "/home/ai"},
    {RoutePath::chat, "chat", "/home/chat"},
    {RoutePath::chatRoom, "chatRoom", "/home/chat/:roomId"},
    {RoutePath::autopilot, "autopilot", "/home/autopilot"},
    {RoutePath::collections, "collections", "/home/collections"},
    {RoutePath::collectionDetails, "collectionDetails", "/home/collections/:collectionId"},
    {RoutePath::collectionDetailsParam, "collectionDetailsParam", ":collectionId"},
    {RoutePath::search, "search", "/home/search"},
    {RoutePath::settings, "settings", "/settings"},
    {RoutePath::dbViewer, "dbViewer", "/db/view"},
    {RoutePath::test, "test", "/test"},
};

const Definition& definition(RoutePath path)
{
    return kDefinitions[static_cast<int>(path)];
}

const QRegularExpression& parameterName()
{
    static const QRegularExpression re(QStringLiteral(":(\\w+)"));
    return re;
}

// Escapes the literal text and puts a group for each placeholder: "/home/chat/:roomId" becomes
// "/home/chat/([^/]+)", escapes aside. A parameter thus has at least one character and no slash,
// and anchoring rejects "/home/chat/a/b".
QRegularExpression matcher(const QString& pattern)
{
    QString re;
    qsizetype last = 0;
    auto it = parameterName().globalMatch(pattern);
    while (it.hasNext()) {
        const auto m = it.next();
        re += QRegularExpression::escape(pattern.mid(last, m.capturedStart() - last));
        re += QStringLiteral("([^/]+)");
        last = m.capturedEnd();
    }
    re += QRegularExpression::escape(pattern.mid(last));
    return QRegularExpression(QRegularExpression::anchoredPattern(re));
}

// Names come in pattern order, the same order as the groups made by matcher, so both can be paired
// by position.
QStringList namesOf(const QString& pattern)
{
    QStringList names;
    auto it = parameterName().globalMatch(pattern);
    while (it.hasNext())
        names << it.next().captured(1);
    return names;
}

} // namespace

const std::vector<RoutePath>& RoutePaths::all()
{
    static const std::vector<RoutePath> values = [] {
        std::vector<RoutePath> v;
        for (const auto& d : kDefinitions)
            v.push_back(d.path);
        return v;
    }();
    return values;
}

QString RoutePaths::name(RoutePath path)
{
    return QString::fromLatin1(definition(path).name);
}

QString RoutePaths::pattern(RoutePath path)
{
    return QString::fromLatin1(definition(path).pattern);
}

QString RoutePaths::pathOf(const QString& location)
{
    QString path = location.section(QLatin1Char('?'), 0, 0);
    // The second cut also serves locations without a query: "/home/chat#top" gives "/home/chat".
    return path.section(QLatin1Char('#'), 0, 0);
}

std::optional<RoutePath> RoutePaths::parse(const QString& location)
{
    const QString path = pathOf(location);
    // Exact patterns are tried over the whole table first, so a literal route wins over a
    // placeholder wherever its row stands.
    for (const auto& d : kDefinitions)
        if (path == QLatin1String(d.pattern))
            return d.path;
    for (const auto& d : kDefinitions) {
        const QString p = QString::fromLatin1(d.pattern);
        // Patterns without a colon were settled by the first pass and need no expression.
        // "/home/chat/r1" is found here as chatRoom; "/home/chat/" is not, as the parameter would
        // be empty.
        if (p.contains(QLatin1Char(':')) && matcher(p).match(path).hasMatch())
            return d.path;
    }
    return std::nullopt;
}

std::map<QString, QString> RoutePaths::parameters(RoutePath path, const QString& location)
{
    std::map<QString, QString> result;
    const QString p = pattern(path);
    const auto m = matcher(p).match(pathOf(location));
    if (!m.hasMatch())
        return result;
    const QStringList names = namesOf(p);
    // Group 0 is the whole match, so name i belongs to group i + 1. Decoding comes after the split
    // at slashes, which lets "a%2Fb" arrive as the one value "a/b".
    for (int i = 0; i < names.size(); ++i)
        result[names[i]] = QUrl::fromPercentEncoding(m.captured(i + 1).toUtf8());
    return result;
}

QString RoutePaths::encodeComponent(const QString& text)
{
    // The marks a URI component keeps as they are, beside letters and digits.
    return QString::fromLatin1(text.toUtf8().toPercentEncoding("!~*'()"));
}

QString RoutePaths::build(RoutePath path, const QStringList& parameters, const RouteQuery& query)
{
    QString location = pattern(path);
    const QStringList names = namesOf(location);
    if (names.size() != parameters.size())
        throw ArgumentError(QStringLiteral("Route %1 requires %2 parameters, got %3.\nRequired: %4")
                                .arg(name(path))
                                .arg(names.size())
                                .arg(parameters.size())
                                .arg(names.join(QStringLiteral(", ")))
                                .toStdString());
    // Encoding turns a colon in a value into "%3A", so text already filled in cannot be taken for
    // a later placeholder.
    for (int i = 0; i < names.size(); ++i) {
        const QString placeholder = QLatin1Char(':') + names[i];
        location.replace(location.indexOf(placeholder), placeholder.size(), encodeComponent(parameters[i]));
    }
    if (!query.empty()) {
        QStringList entries;
        // Keys and values are encoded separately, so an "&" or "=" inside them does not split the
        // entry.
        for (const auto& [key, value] : query)
            entries << encodeComponent(key) + QLatin1Char('=') + encodeComponent(value);
        location += QLatin1Char('?') + entries.join(QLatin1Char('&'));
    }
    return location;
}

} // namespace pellum::app
