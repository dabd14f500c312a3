#pragma once

#include "core/async/Future.h"
#include "services/chat/data/tables/ChatSecretStore.h"
#include "services/chat/data/tables/ChatWriteTurn.h"
#include "services/chat/data/tables/MatrixDataRow.h"
#include "services/database/Connection.h"

#include <QtCore/QString>

#include <optional>

namespace pellum::chat {

//! \brief The chat repository's own settings in matrix_datas, and its two secrets.
//!
//! Settings are stored in the typed key-value form ("user_id" as "text", flags as "bool").
//! The access token and the recovery key are secrets: they go to the ChatSecretStore and
//! never into the table. Rows of them that older builds left in the table are moved out
//! by `migrateSecrets`; every delete of secret material runs with secure_delete on and is
//! followed by a WAL checkpoint, so the bytes do not linger in free pages or the log.
class ChatSettingsDataAccess
{
public:
    static constexpr const char* kAccessToken = "access_token";
    static constexpr const char* kRecoveryKey = "recovery_key";

    ChatSettingsDataAccess(database::Connection& matrix, ChatWriteTurn& turn, ChatSecretStore& secrets)
        : m_matrix(matrix), m_turn(turn), m_secrets(secrets)
    {
    }

    static bool isSecret(const QString& key);

    Future<std::optional<QString>> text(QString key);
    //! None removes the key. A secret key is refused (ArgumentError): use setSecret.
    Future<void> setText(QString key, std::optional<QString> value);
    //! True exactly when the stored text, lower-cased, is "true".
    Future<std::optional<bool>> flag(QString key);
    Future<void> setFlag(QString key, std::optional<bool> value);

    Future<std::optional<QString>> secret(QString key);
    //! None removes the secret from the store.
    Future<void> setSecret(QString key, std::optional<QString> value);

    //! Moves secret rows found in matrix_datas into the secret store and deletes them.
    //! Answers how many were moved.
    Future<int> migrateSecrets();
    //! Empties matrix_datas and removes both secrets from the store.
    Future<void> wipe();

private:
    Future<void> write(QString key, QString value, QString valueType);
    Future<void> removeKey(QString key);

    database::Connection& m_matrix;
    ChatWriteTurn& m_turn;
    ChatSecretStore& m_secrets;
};

} // namespace pellum::chat
