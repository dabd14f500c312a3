/*
 * Adds the share sheet's page to the gallery and describes two sample files in the signed-in
 * user's folder. The user id is asked for at each call of storedSamples, so a later sign-in is
 * seen the next time the samples are read. No file is opened or looked up here; the maps only name
 * where the samples lie.
 */
#include "features/chat/share/ShareToChatDevelopment.h"

#include "core/errors/RequiredPorts.h"
#include "core/ui/GalleryEntries.h"
#include "core/ui/QmlProgramObjects.h"
#include "features/chat/share/ShareQmlTypes.h"
#include "services/files/models/RemoteFile.h"

#include <QtCore/QUrl>

namespace pellum::chatui {

// The type needs a signedInUser and so has no default constructor; QML obtains its singleton
// through this factory.
ShareToChatDevelopment* ShareToChatDevelopmentForeign::create(QQmlEngine*, QJSEngine* js)
{
    return ui::QmlProgramObjects::singleton<ShareToChatDevelopment>(js);
}

ShareToChatDevelopment::ShareToChatDevelopment(SignedInUser signedInUser, QObject* parent)
    : QObject(parent), m_signedInUser(std::move(signedInUser))
{
    requirePorts("ShareToChatDevelopment", {{"signedInUser", bool(m_signedInUser)}});
}

void ShareToChatDevelopment::registerGalleryEntry()
{
    ui::GalleryEntries::add(QStringLiteral("Share to chat"),
                            QUrl(QStringLiteral("qrc:/qt/qml/Pellum/Features/Chat/ShareToChatGalleryEntry.qml")));
}

QVariantList ShareToChatDevelopment::storedSamples() const
{
    const std::optional<std::string> user = m_signedInUser();
    if (!user || user->empty())
        return {};
    const QString folder = QString::fromStdString(*user);
    QVariantList samples;
    for (const auto& [name, type, mime] : {std::tuple{kSampleImage, files::FileType::image, "image/png"},
                                           std::tuple{kSampleDocument, files::FileType::document, "application/pdf"}}) {
        files::RemoteFile file;
        file.name = QString::fromLatin1(name);
        file.bucket = QStringLiteral("users");
        // For a user id of "u1" the image's path is "u1/share-sample.png".
        file.path = folder + QLatin1Char('/') + file.name;
        file.fileType = type;
        file.mimeType = QString::fromLatin1(mime);
        samples.push_back(file.toJson().toVariantMap());
    }
    return samples;
}

} // namespace pellum::chatui
