#pragma once

#include <QtCore/QObject>
#include <QtCore/QVariantList>

namespace pellum::chatui {

//! \brief The share sheet's development entry in the gallery: it opens the sheet with a
//! text and the two sample files of the signed-in user's storage folder.
class ShareToChatDevelopment : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    //! The sample files' object names in the user's folder of the "users" bucket.
    static constexpr const char* kSampleImage = "share-sample.png";
    static constexpr const char* kSampleDocument = "share-sample.pdf";

    //! Adds the entry to the gallery.
    static void registerGalleryEntry();
    //! The two sample files as stored-file maps; empty before sign-in.
    Q_INVOKABLE QVariantList storedSamples() const;
};

} // namespace pellum::chatui
