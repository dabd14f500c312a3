#include "services/chat/models/RoomSpec.h"

#include "core/errors/Errors.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"

#include <nlohmann/json.hpp>

namespace pellum::chat {

namespace {

using Json = nlohmann::json;

// The document distinguishes integers from other numbers (2 is a level, 2.0 is not), so
// it is read with a parser that keeps that distinction.

[[noreturn]] void wrongType(const std::string& key, const char* expected)
{
    throw FormatError("Room spec key \"" + key + "\" is not " + expected);
}

const Json* find(const Json& object, const std::string& key)
{
    const auto it = object.find(key);
    return (it == object.end() || it->is_null()) ? nullptr : &*it;
}

std::optional<std::int64_t> optInt(const Json& object, const std::string& key)
{
    const Json* v = find(object, key);
    if (!v)
        return std::nullopt;
    if (v->is_number_integer())
        return v->get<std::int64_t>();
    wrongType(key, "an integer");
}

bool levelIsFull(const Json& object, const std::string& key)
{
    return optInt(object, key) == 2;
}

std::optional<bool> optBool(const Json& object, const std::string& key)
{
    const Json* v = find(object, key);
    if (!v)
        return std::nullopt;
    if (v->is_boolean())
        return v->get<bool>();
    wrongType(key, "a boolean");
}

std::optional<QString> optText(const Json& object, const std::string& key)
{
    const Json* v = find(object, key);
    if (!v)
        return std::nullopt;
    if (v->is_string())
        return QString::fromStdString(v->get<std::string>());
    wrongType(key, "a text");
}

const Json* optObject(const Json& object, const std::string& key)
{
    const Json* v = find(object, key);
    if (v && !v->is_object())
        wrongType(key, "an object");
    return v;
}

const Json& requiredObject(const Json& object, const std::string& key)
{
    const Json* v = optObject(object, key);
    if (!v)
        throw FormatError("Room spec lacks \"" + key + "\"");
    return *v;
}

std::shared_ptr<const FileTypeConfig> fileTypeFromJson(const Json& json)
{
    FileTypeConfig config;
    const auto maxSize = optInt(json, "max_size");
    if (!maxSize)
        throw FormatError("Room spec file rule lacks \"max_size\"");
    config.maxSize = *maxSize;
    const Json* caption = find(json, "caption");
    config.caption = caption && caption->is_number() && caption->get<double>() == 2.0;
    config.maxCaptionLength = optInt(json, "max_caption_length");
    if (const Json* types = optObject(json, "mime_types")) {
        config.mimeTypes.emplace();
        for (const auto& [type, level] : types->items()) {
            if (!level.is_number_integer())
                wrongType("mime_types." + type, "an integer");
            config.mimeTypes->insert(QString::fromStdString(type), level.get<std::int64_t>());
        }
    }
    return std::make_shared<const FileTypeConfig>(std::move(config));
}

std::shared_ptr<const FileTypeConfig> optFileType(const Json& json, const std::string& key)
{
    const Json* rule = optObject(json, key);
    return rule ? fileTypeFromJson(*rule) : nullptr;
}

FileCapabilities fileCapabilitiesFromJson(const Json& json)
{
    FileCapabilities caps;
    caps.image = optFileType(json, "m.image");
    optFileType(json, "fi.mau.gif");
    caps.audio = optFileType(json, "m.audio");
    optFileType(json, "org.matrix.msc3245.voice");
    optFileType(json, "m.sticker");
    caps.video = optFileType(json, "m.video");
    caps.file = optFileType(json, "m.file");
    return caps;
}

void validateFormatting(const Json& json)
{
    for (const char* key : {"blockquote", "bold", "code_block", "headers", "inline_code", "inline_link", "italic",
                            "ordered_list", "ordered_list.start", "strikethrough", "unordered_list", "user_link"})
        optInt(json, key);
}

std::optional<DisappearingTimer> disappearingTimerFromJson(const Json* json)
{
    if (!json)
        return std::nullopt;
    DisappearingTimer timer;
    const Json* timers = find(*json, "timers");
    const Json* types = find(*json, "types");
    if (timers && !timers->is_array())
        wrongType("timers", "a list");
    if (types && !types->is_array())
        wrongType("types", "a list");
    if (timers)
        for (const auto& t : *timers)
            if (t.is_number_integer())
                timer.timers.append(t.get<std::int64_t>());
    if (types)
        for (const auto& t : *types)
            if (t.is_string())
                timer.types.append(QString::fromStdString(t.get<std::string>()));
    if (timer.timers.isEmpty() && timer.types.isEmpty())
        return std::nullopt;
    return timer;
}

Json parseObject(const QString& text)
{
    Json json = Json::parse(text.toStdString(), nullptr, false);
    if (json.is_discarded() || !json.is_object())
        throw FormatError("Room spec is not a JSON object");
    return json;
}

std::shared_ptr<const FileTypeConfig> fallbackRule(std::int64_t maxCaption, std::int64_t maxSize,
                                                   std::initializer_list<const char*> types)
{
    FileTypeConfig config{true, maxCaption, maxSize, QMap<QString, std::int64_t>()};
    for (const char* type : types)
        config.mimeTypes->insert(QString::fromLatin1(type), 2);
    return std::make_shared<const FileTypeConfig>(std::move(config));
}

} // namespace

std::shared_ptr<const RoomSpec> RoomSpec::fromJsonText(const QString& roomId, const QString& text)
{
    const Json json = parseObject(text);
    Fields f;
    f.id = optText(json, "id");
    f.reaction = levelIsFull(json, "reaction");
    f.reactionCount = optInt(json, "reaction_count");
    f.readReceipts = optBool(json, "read_receipts").value_or(false);
    f.reply = levelIsFull(json, "reply");
    optBool(json, "typing_notifications");
    f.edit = levelIsFull(json, "edit");
    f.deletion = levelIsFull(json, "delete");
    f.editMaxAge = optInt(json, "edit_max_age");
    optInt(json, "edit_max_count");
    f.deleteMaxAge = optInt(json, "delete_max_age");
    for (const char* key : {"poll", "location_message", "max_text_length", "ordered_list", "ordered_list.start",
                            "strikethrough", "unordered_list", "user_link"})
        optInt(json, key);
    disappearingTimerFromJson(optObject(json, "disappearing_timer"));
    f.file = fileCapabilitiesFromJson(requiredObject(json, "file"));
    validateFormatting(requiredObject(json, "formatting"));
    return std::make_shared<const RoomSpec>(roomId, std::move(f));
}

std::shared_ptr<const RoomSpec> RoomSpec::forRoom(const QString& roomId, const std::optional<QString>& text)
{
    if (!text || text->isEmpty())
        return fallback(roomId);
    try {
        return fromJsonText(roomId, *text);
    } catch (const FormatError& e) {
        qCInfo(lcChatModels).noquote() << logging::text("CHAT ROOMS: room spec of room " + roomId.toStdString()
                                                        + " is unreadable; using the fallback spec - " + e.what());
    } catch (const Json::exception& e) {
        qCInfo(lcChatModels).noquote() << logging::text("CHAT ROOMS: room spec of room " + roomId.toStdString()
                                                        + " is unreadable; using the fallback spec - " + e.what());
    }
    return fallback(roomId);
}

std::shared_ptr<const RoomSpec> RoomSpec::fallback(const QString& roomId)
{
    Fields f;
    f.id = QStringLiteral("fallback");
    f.reaction = f.readReceipts = f.reply = f.edit = f.deletion = true;
    f.editMaxAge = 604800;
    f.deleteMaxAge = 2592000;
    f.file.image = fallbackRule(1000, 10485760,
                                {"image/jpeg", "image/png", "image/webp", "image/bmp", "image/tiff", "image/svg+xml",
                                 "image/gif"});
    f.file.video = fallbackRule(100000, 52428800,
                                {"video/mp4", "video/3gpp", "video/ogg", "video/avi", "video/mov", "video/quicktime",
                                 "video/webm"});
    f.file.audio = fallbackRule(100000, 20971520,
                                {"audio/mpeg", "audio/ogg", "audio/wav", "audio/aac", "audio/amr", "audio/mp4",
                                 "audio/flac", "audio/mp3"});
    f.file.file = fallbackRule(100000, 104857600, {"*/*"});
    return std::make_shared<const RoomSpec>(roomId, std::move(f));
}

std::optional<DisappearingTimer> RoomSpec::disappearingTimerFromJsonText(const QString& text)
{
    const Json json = parseObject(text);
    return disappearingTimerFromJson(&json);
}

QString RoomSpec::toString() const
{
    auto b = [](bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); };
    return QStringLiteral("RoomSpec(roomId: ") + m_roomId + QStringLiteral(", id: ")
        + m.id.value_or(QStringLiteral("null")) + QStringLiteral(", reaction: ") + b(m.reaction)
        + QStringLiteral(", readReceipts: ") + b(m.readReceipts) + QLatin1Char(')');
}

QString DisappearingTimer::toString() const
{
    QStringList t;
    for (auto v : timers)
        t.append(QString::number(v));
    return QStringLiteral("DisappearingTimer(timers: [") + t.join(QStringLiteral(", ")) + QStringLiteral("], types: [")
        + types.join(QStringLiteral(", ")) + QStringLiteral("])");
}

} // namespace pellum::chat
