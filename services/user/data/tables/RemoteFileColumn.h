#pragma once

#include "services/database/Value.h"
#include "services/files/models/RemoteFile.h"

#include <optional>

namespace pellum::user {

//! \brief The local column form of a stored file (workspace logo, profile picture):
//! the JSON text of its local form, or NULL.
namespace remotefilecolumn {

database::Value encode(const std::optional<files::RemoteFile>& file);
//! NULL and "" are no file; other text must be a JSON object (FormatError otherwise).
std::optional<files::RemoteFile> decode(const database::Value& stored);

} // namespace remotefilecolumn

//! \brief Optional text and time columns.
namespace column {

database::Value text(const std::optional<QString>& value);
std::optional<QString> optionalText(const database::Value& stored);
database::Value time(const std::optional<QDateTime>& value);
std::optional<QDateTime> optionalTime(const database::Value& stored);

} // namespace column

} // namespace pellum::user
