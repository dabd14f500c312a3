#pragma once

#include <QtCore/QObject>
#include <QtCore/QVariantList>

#include <functional>
#include <optional>
#include <string>

namespace pellum::chatui {

//! \brief The share sheet's development entry in the gallery: it opens the sheet with a
//! text and the two sample files of the signed-in user's storage folder. The program builds
//! one and gives it to its window's QML engine, whose singleton it is.
class ShareToChatDevelopment : public QObject
{
    Q_OBJECT

public:
    //! The id of the backend session's user; none before sign-in.
    using SignedInUser = std::function<std::optional<std::string>()>;

    //! \a signedInUser is required: an unset one fails the construction.
    explicit ShareToChatDevelopment(SignedInUser signedInUser, QObject* parent = nullptr);

    //! The sample files' object names in the user's folder of the "users" bucket.
    static constexpr const char* kSampleImage = "share-sample.png";
    static constexpr const char* kSampleDocument = "share-sample.pdf";

    //! Adds the entry to the gallery.
    static void registerGalleryEntry();
    //! The two sample files as stored-file maps; empty before sign-in.
    Q_INVOKABLE QVariantList storedSamples() const;

private:
    SignedInUser m_signedInUser;
};

} // namespace pellum::chatui
