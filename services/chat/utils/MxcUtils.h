#pragma once

#include "services/chat/models/MxcUri.h"

#include <QtCore/QString>

#include <optional>

namespace pellum::chat {

class MatrixApi;

//! \brief One content URI of a stored event, avatar or link preview, turned into the
//! homeserver's authenticated download on demand.
class MxcUtils
{
public:
    explicit MxcUtils(QString contentUri) : m_contentUri(std::move(contentUri)) {}

    const QString& contentUri() const { return m_contentUri; }
    //! The prepared download through \a api; none when the URI is outside the content-URI
    //! grammar.
    std::optional<MediaDownload> uri(const MatrixApi& api) const;

private:
    QString m_contentUri;
};

} // namespace pellum::chat
