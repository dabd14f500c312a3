/*
 * Appends a string as JSON, copying plain ASCII directly and leaving the rest to the JSON writer's
 * escaping.
 */
#include "services/database/convert/JsonString.h"

#include "core/json/JsonTextWriter.h"

#include <QtCore/QByteArray>

#include <algorithm>
#include <string_view>

namespace pellum::database {

void appendJsonString(std::string& out, const QString& text)
{
    // One character outside this range, or a quote or backslash, sends the whole string down the
    // UTF-8 path. Empty text counts as plain and yields just two quotes.
    const bool plain = std::all_of(text.begin(), text.end(), [](QChar c) {
        return c.unicode() >= 0x20 && c.unicode() < 0x80 && c != QLatin1Char('"') && c != QLatin1Char('\\');
    });
    if (!plain) {
        const QByteArray utf8 = text.toUtf8();
        json::JsonTextWriter::appendString(out, std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
        return;
    }
    out.reserve(out.size() + static_cast<std::size_t>(text.size()) + 2);
    out += '"';
    // Narrowing loses nothing here, since each unit was found to be below 0x80.
    for (const QChar c : text)
        out += static_cast<char>(c.unicode());
    out += '"';
}

} // namespace pellum::database
