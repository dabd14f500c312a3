#pragma once

#include "services/files/models/RemoteFile.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace pellum::organisation {

//! \brief A workspace as the backend keeps it (table "organisations"); `uid` is its
//! identity everywhere in the program.
class Organisation
{
public:
    std::int64_t id = 0;
    QString uid;
    QString name;
    QString country;
    std::optional<files::RemoteFile> logo;
    QString superadminUid;
    std::optional<QString> createdBy;
    QDateTime createdAt;
    std::optional<QDateTime> updatedAt;
    std::optional<QStringList> addresses;
    std::optional<QStringList> phoneNumbers;
    std::optional<QStringList> whatsappNumbers;
    std::optional<QStringList> emails;
    QJsonObject contextCodes;
    std::optional<QString> affiliatesCode;

    //! From a backend row; FormatError on a missing required value or a wrong type. The
    //! logo is one the backend holds, so it is marked as uploaded.
    static Organisation fromJson(const QJsonObject& json);
    //! The creation payload: "uid", "name", "country", and "affiliates_code" when set.
    QJsonObject toJson() const;
    Organisation copyWith(const QString& newName) const;
    //! Replaces the logo by the image at \a imagePath, to be stored as
    //! "<uid>/<new uuid>.png" in bucket "organisations"; not uploaded yet.
    void setLogo(const QString& imagePath);
    //! "Organisation(id: 1, uid: …, name: …)".
    QString toString() const;

    bool operator==(const Organisation& other) const;
};

std::size_t qHash(const Organisation& organisation, std::size_t seed = 0);

} // namespace pellum::organisation
