#pragma once

#include "services/chat/models/ChatContentType.h"

#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace pellum::chat {

class ChatImageInfo;

//! \brief What an attachment message says about its attachment; one of six kinds.
//!
//! Immutable and shared (std::shared_ptr<const ChatMediaInfo>); values compare as the
//! same object only. Every field is optional. Reading is lenient: a field of the wrong
//! type is dropped with a warning line, the rest of the value stays.
class ChatMediaInfo
{
public:
    enum class Kind { image, video, audio, file, sticker, location };

    struct Base
    {
        std::optional<QString> mimetype;
        std::optional<std::int64_t> size;
        std::optional<QString> fileName;
        std::optional<QJsonObject> file;          //!< encryption descriptor, carried as given
        std::optional<QJsonObject> thumbnailFile; //!< encryption descriptor of the thumbnail
    };

    virtual ~ChatMediaInfo() = default;
    ChatMediaInfo(const ChatMediaInfo&) = delete;
    ChatMediaInfo& operator=(const ChatMediaInfo&) = delete;

    virtual Kind kind() const = 0;
    //! Only the fields that are not none.
    virtual QJsonObject toJson() const = 0;
    virtual QString toString() const = 0;

    const std::optional<QString>& mimetype() const { return m_base.mimetype; }
    const std::optional<std::int64_t>& size() const { return m_base.size; }
    const std::optional<QString>& fileName() const { return m_base.fileName; }
    const std::optional<QJsonObject>& file() const { return m_base.file; }
    const std::optional<QJsonObject>& thumbnailFile() const { return m_base.thumbnailFile; }

    //! Chooses the kind from the object's keys, then reads it. \a what names the value in
    //! warning lines.
    static std::shared_ptr<const ChatMediaInfo> fromJson(const QJsonObject& json, const QString& what = {});
    //! The kind that an event of \a type carries; for other types the kind the keys choose.
    static std::shared_ptr<const ChatMediaInfo> forContentType(ChatContentType type, const QJsonObject& json,
                                                               const QString& what = {});

protected:
    explicit ChatMediaInfo(Base base) : m_base(std::move(base)) {}
    void writeBase(QJsonObject& json) const;

private:
    Base m_base;
};

using ChatMediaInfoPtr = std::shared_ptr<const ChatMediaInfo>;
using ChatImageInfoPtr = std::shared_ptr<const ChatImageInfo>;

//! \brief Picture size and thumbnail of an image (also the thumbnail of other kinds).
class ChatImageInfo : public ChatMediaInfo
{
public:
    struct Fields
    {
        Base base;
        std::optional<std::int64_t> width;
        std::optional<std::int64_t> height;
        std::optional<QString> thumbnailUrl;
        ChatImageInfoPtr thumbnailInfo;
    };
    explicit ChatImageInfo(Fields f) : ChatMediaInfo(std::move(f.base)), m(std::move(f)) {}
    static std::shared_ptr<const ChatImageInfo> fromJson(const QJsonObject& json, const QString& what = {});

    Kind kind() const override { return Kind::image; }
    QJsonObject toJson() const override;
    QString toString() const override;
    const std::optional<std::int64_t>& width() const { return m.width; }
    const std::optional<std::int64_t>& height() const { return m.height; }
    const std::optional<QString>& thumbnailUrl() const { return m.thumbnailUrl; }
    const ChatImageInfoPtr& thumbnailInfo() const { return m.thumbnailInfo; }

private:
    Fields m;
};

class ChatVideoInfo : public ChatMediaInfo
{
public:
    struct Fields
    {
        Base base;
        std::optional<std::int64_t> width;
        std::optional<std::int64_t> height;
        std::optional<std::int64_t> duration; //!< milliseconds
        std::optional<QString> thumbnailUrl;
        ChatImageInfoPtr thumbnailInfo;
    };
    explicit ChatVideoInfo(Fields f) : ChatMediaInfo(std::move(f.base)), m(std::move(f)) {}
    static std::shared_ptr<const ChatVideoInfo> fromJson(const QJsonObject& json, const QString& what = {});

    Kind kind() const override { return Kind::video; }
    QJsonObject toJson() const override;
    QString toString() const override;
    const std::optional<std::int64_t>& width() const { return m.width; }
    const std::optional<std::int64_t>& height() const { return m.height; }
    const std::optional<std::int64_t>& duration() const { return m.duration; }
    const std::optional<QString>& thumbnailUrl() const { return m.thumbnailUrl; }
    const ChatImageInfoPtr& thumbnailInfo() const { return m.thumbnailInfo; }

private:
    Fields m;
};

class ChatAudioInfo : public ChatMediaInfo
{
public:
    struct Fields
    {
        Base base;
        std::optional<std::int64_t> duration; //!< milliseconds
        std::optional<QList<std::int64_t>> waveform;
    };
    explicit ChatAudioInfo(Fields f) : ChatMediaInfo(std::move(f.base)), m(std::move(f)) {}
    static std::shared_ptr<const ChatAudioInfo> fromJson(const QJsonObject& json, const QString& what = {});

    Kind kind() const override { return Kind::audio; }
    QJsonObject toJson() const override;
    QString toString() const override;
    const std::optional<std::int64_t>& duration() const { return m.duration; }
    const std::optional<QList<std::int64_t>>& waveform() const { return m.waveform; }

private:
    Fields m;
};

class ChatFileInfo : public ChatMediaInfo
{
public:
    explicit ChatFileInfo(Base base) : ChatMediaInfo(std::move(base)) {}
    static std::shared_ptr<const ChatFileInfo> fromJson(const QJsonObject& json, const QString& what = {});

    Kind kind() const override { return Kind::file; }
    QJsonObject toJson() const override;
    QString toString() const override;
};

class ChatStickerInfo : public ChatMediaInfo
{
public:
    struct Fields
    {
        Base base;
        std::optional<std::int64_t> width;
        std::optional<std::int64_t> height;
        std::optional<bool> animated;
    };
    explicit ChatStickerInfo(Fields f) : ChatMediaInfo(std::move(f.base)), m(std::move(f)) {}
    static std::shared_ptr<const ChatStickerInfo> fromJson(const QJsonObject& json, const QString& what = {});

    Kind kind() const override { return Kind::sticker; }
    QJsonObject toJson() const override;
    QString toString() const override;
    const std::optional<std::int64_t>& width() const { return m.width; }
    const std::optional<std::int64_t>& height() const { return m.height; }
    const std::optional<bool>& animated() const { return m.animated; }

private:
    Fields m;
};

//! \brief A shared location. The five common fields are always none for a location.
class ChatLocationInfo : public ChatMediaInfo
{
public:
    struct Fields
    {
        std::optional<QString> geoUri;
        std::optional<double> latitude;
        std::optional<double> longitude;
        std::optional<QString> thumbnailUrl;
        ChatImageInfoPtr thumbnailInfo;
    };
    explicit ChatLocationInfo(Fields f) : ChatMediaInfo(Base{}), m(std::move(f)) {}
    //! Coordinates missing from "latitude"/"longitude" are taken from "geo_uri".
    static std::shared_ptr<const ChatLocationInfo> fromJson(const QJsonObject& json, const QString& what = {});
    //! The latitude and longitude of a "geo:" URI; none when it does not parse.
    static std::optional<std::pair<double, double>> parseGeoUri(const QString& uri);

    Kind kind() const override { return Kind::location; }
    QJsonObject toJson() const override;
    QString toString() const override;
    const std::optional<QString>& geoUri() const { return m.geoUri; }
    const std::optional<double>& latitude() const { return m.latitude; }
    const std::optional<double>& longitude() const { return m.longitude; }
    const std::optional<QString>& thumbnailUrl() const { return m.thumbnailUrl; }
    const ChatImageInfoPtr& thumbnailInfo() const { return m.thumbnailInfo; }

private:
    Fields m;
};

} // namespace pellum::chat
