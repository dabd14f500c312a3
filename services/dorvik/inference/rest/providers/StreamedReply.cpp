/*
 * Holds the steps that streamed reply readers share: taking one item, judging how the stream ended
 * and reading optional fields. An error event passes from readStreamItem to checkStreamEnd through
 * the caller's errorEvent, so it is thrown only once the stream has ended.
 */
#include "services/dorvik/inference/rest/providers/StreamedReply.h"

#include "services/dorvik/inference/LlmHttpClient.h"
#include "services/dorvik/inference/ProviderErrors.h"

namespace pellum::dorvik {

void readStreamItem(const QString& text, std::optional<QString>& errorEvent, const std::function<void(const Json&)>& read)
{
    // Parsing without exceptions turns invalid text into a discarded value, which is no object and
    // is skipped below.
    const Json item = Json::parse(text.toStdString(), nullptr, false);
    if (!item.is_object())
        return;
    if (const auto type = item.find("type"); type != item.end() && *type == "error") {
        errorEvent = text;
        return;
    }
    try {
        read(item);
    } catch (const Json::exception&) {
        // A field of an unexpected kind ends the reading of this item where it stood.
    } catch (const StreamFieldKindError&) {
    }
}

void checkStreamEnd(const StreamResult& result, bool cancelled, const std::optional<QString>& errorEvent, bool finished)
{
    if (cancelled)
        return;
    // Tested before the finish, so a reported error wins over a mere interruption.
    if (errorEvent)
        throw streamErrorException(*errorEvent, result.headers);
    if (!finished)
        throw StreamInterruptedException(result.statusCode);
}

std::optional<std::string> optionalText(const Json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return std::nullopt;
    return found->get<std::string>();
}

std::int64_t countOf(const Json& object, const char* key)
{
    const auto found = object.find(key);
    // A fraction is cut off: 12.7 counts as 12.
    return found != object.end() && found->is_number() ? found->get<std::int64_t>() : 0;
}

} // namespace pellum::dorvik
