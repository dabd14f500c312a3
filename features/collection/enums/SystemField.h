#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace pellum::collection {

//! \brief A record's built-in fields, shown as the table's fixed columns.
namespace SystemFieldNs {
Q_NAMESPACE
QML_NAMED_ELEMENT(SystemField)
enum class SystemField { recordId, chats, createdBy, updatedBy, createdTime, updatedTime };
Q_ENUM_NS(SystemField)
} // namespace SystemFieldNs

using SystemFieldNs::SystemField;

//! The column id: "recordId", "chats", "createdBy", "updatedBy", "createdTime", "updatedTime".
QString columnId(SystemField field);
//! The built-in field whose column id is \a id, or none.
std::optional<SystemField> systemFieldFromColumnId(const QString& id);
//! "SystemField.recordId" and so on.
QString toString(SystemField field);

} // namespace pellum::collection
