#pragma once

#include "services/collection/models/SchemaField.h"

namespace pellum::test {

//! The members of a field of collection "c1" whose uid, key and name are \a uid.
inline collection::SchemaField::Common editorFieldCommon(const QString& uid)
{
    collection::SchemaField::Common common;
    common.uid = uid;
    common.collection = QStringLiteral("c1");
    common.key = uid;
    common.name = uid;
    return common;
}

} // namespace pellum::test
