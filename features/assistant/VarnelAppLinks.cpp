/*
 * Turns an "app:" link into a callable move, with every effect going through the ports. resolve
 * decodes the link, splits it into a place and an argument, and returns the move without running
 * it, so asking whether a link leads anywhere changes no page. When a collection is opened, its
 * source is reported first, then the sheet is hidden if the text stands in one, and the router
 * moves last.
 */
#include "features/assistant/VarnelAppLinks.h"

#include "core/errors/RequiredPorts.h"
#include "features/collection/list/CollectionFeatureCommon.h"

#include <QtCore/QStringDecoder>
#include <QtCore/QUrl>

namespace pellum::assistant {

namespace {

int hexValue(QChar c)
{
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        return c.unicode() - '0';
    if (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
        return c.unicode() - 'a' + 10;
    if (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
        return c.unicode() - 'A' + 10;
    return -1;
}

// Percent-encoded text is plain ASCII, so the Latin-1 conversion loses nothing. Characters such as
// "&" are encoded too, which keeps the text within one query value.
QString encoded(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace

VarnelAppLinks::VarnelAppLinks(VarnelAppLinkPorts ports) : m_ports(std::move(ports))
{
    // The ports are later called without a test, and calling an empty std::function throws. The
    // check reads the member because the parameter has already been moved from.
    requirePorts("VarnelAppLinks", {{"collections", bool(m_ports.collections)},
                                    {"isOwner", bool(m_ports.isOwner)},
                                    {"settingsSectionShown", bool(m_ports.settingsSectionShown)},
                                    {"go", bool(m_ports.go)},
                                    {"push", bool(m_ports.push)},
                                    {"hideAssistant", bool(m_ports.hideAssistant)},
                                    {"openingCollection", bool(m_ports.openingCollection)}});
}

// Collects bytes first and decodes them together, since one character may span several escapes:
// "%C3%A9" becomes two bytes and then a single "é".
std::optional<QString> VarnelAppLinks::percentDecoded(const QString& text)
{
    QByteArray bytes;
    const QByteArray utf8 = text.toUtf8();
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        if (utf8.at(i) != '%') {
            bytes.append(utf8.at(i));
            continue;
        }
        // An escape needs two digits after the sign, so text ending in "%4" is rejected here
        // before anything is read past the end.
        if (i + 2 >= utf8.size())
            return std::nullopt;
        const int high = hexValue(QLatin1Char(utf8.at(i + 1)));
        const int low = hexValue(QLatin1Char(utf8.at(i + 2)));
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.append(static_cast<char>(high * 16 + low));
        // Skips the two digits; the loop's own increment steps over the percent sign.
        i += 2;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString decoded = decoder.decode(bytes);
    // Well-formed escapes can still give bytes that are no UTF-8, such as "%FF".
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

void VarnelAppLinks::openingCollection() const
{
    m_ports.openingCollection(QStringLiteral("ask_ai"));
}

void VarnelAppLinks::openCollection(const QString& collectionUid, const QString& recordUid, bool inSheet) const
{
    openingCollection();
    if (inSheet)
        m_ports.hideAssistant();
    m_ports.go(recordUid.isEmpty()
                   ? collection::collectionDetailsLocation(collectionUid)
                   : collection::collectionDetailsLocation(collectionUid, {{QStringLiteral("recordId"), recordUid}}));
}

std::optional<VarnelAppLinks::Action> VarnelAppLinks::resolve(const QString& link) const
{
    // Drops the four characters of "app:" without checking them, so the caller must pass a link
    // that has this prefix.
    const QString rest = link.mid(4);
    // Text that is no valid encoding is used as written, so a collection named "100% cotton" can
    // be linked without escaping.
    const QString decoded = percentDecoded(rest).value_or(rest).trimmed();
    // Only the first slash separates: "collection/Tax/2023" gives the place "collection" and the
    // argument "Tax/2023".
    const qsizetype slash = decoded.indexOf(QLatin1Char('/'));
    const QString place = slash < 0 ? decoded : decoded.left(slash);
    const QString argument = slash < 0 ? QString() : decoded.mid(slash + 1).trimmed();
    // The moves capture this copy instead of the object, so they stay callable after it is gone.
    const VarnelAppLinkPorts ports = m_ports;
    // Going to a place from the sheet hides the sheet first.
    const auto goTo = [ports](const QString& location) -> Action {
        return [ports, location](bool inSheet) {
            if (inSheet)
                ports.hideAssistant();
            ports.go(location);
        };
    };

    if (place == QLatin1String("chats"))
        return goTo(QStringLiteral("/home/chat"));
    if (place == QLatin1String("collections"))
        return goTo(QStringLiteral("/home/collections"));
    if (place == QLatin1String("to-check"))
        return goTo(QStringLiteral("/home/autopilot?tab=drafts&entry=ask_ai"));
    if (place == QLatin1String("keep-up-to-date"))
        return goTo(QStringLiteral("/home/autopilot?tab=collections&entry=ask_ai"));
    if (place == QLatin1String("settings")) {
        // Ownership is asked at resolve time, so a section this user does not see gives no move.
        if (argument.isEmpty() || !ports.settingsSectionShown(argument, ports.isOwner()))
            return std::nullopt;
        const QString location =
            QStringLiteral("/settings?section=") + encoded(argument) + QStringLiteral("&from=ask_ai");
        // The assistant stays open over the settings.
        return Action([ports, location](bool) { ports.push(location); });
    }
    if (place == QLatin1String("collection") || place == QLatin1String("collection-settings")) {
        // Names are compared without regard to case, and the first match in the port's order wins
        // when several fit. The location is built from the uid, so renaming the collection before
        // the move runs does not misdirect it.
        for (const auto& [uid, name] : ports.collections()) {
            if (name.compare(argument, Qt::CaseInsensitive) != 0)
                continue;
            const QString location = place == QLatin1String("collection")
                                         ? collection::collectionDetailsLocation(uid)
                                         : collection::collectionDetailsLocation(uid, {{QStringLiteral("settings"),
                                                                                        QStringLiteral("true")}});
            const Action go = goTo(location);
            return Action([ports, go](bool inSheet) {
                ports.openingCollection(QStringLiteral("ask_ai"));
                go(inSheet);
            });
        }
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace pellum::assistant
