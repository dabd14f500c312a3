#pragma once

#include "services/collection/models/CollectionEnvironment.h"
#include "services/collection/models/FieldSelectOption.h"
#include "core/utils/IsoTime.h"
#include "services/collection/models/SchemaField.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>
#include <vector>

//! \file
//! The names and numbers that values and filters show: option labels from the field,
//! contact and member names from the collection environment the caller gives, numbers in
//! the user's country. Looked up at each call; a missing name falls back, nothing fails.

namespace pellum::collection::valuetexts {

//! The options of a select, multi-select or status field; empty for other kinds.
const std::vector<FieldSelectOption>& optionsOf(const SchemaField& field);
//! The label of the option with \a uid, or \a uid itself when the field has none.
QString optionLabel(const SchemaField& field, const QString& uid);
QStringList optionLabels(const SchemaField& field, const QStringList& uids);

//! The contact's display name, or the placeholder name when no contact has \a uid.
QString contactName(const QString& uid, const CollectionEnvironment& environment);
//! As contactName, but the empty text for a uid that is blank after trimming.
QString contactNameOrBlank(const QString& uid, const CollectionEnvironment& environment);
//! The member's full name, or the placeholder name when no member has \a uid or the
//! profile has no full name.
QString memberName(const QString& uid, const CollectionEnvironment& environment);

//! "0.##" below 10000 unless \a alwaysGroup, else "#,##0.##", in the English of the
//! user's country.
QString formatNumber(double value, const CollectionEnvironment& environment, bool alwaysGroup = false);

//! The symbol of the currency \a code in \a environment's currencies, else the one its
//! locales usually write; none for a code neither knows.
std::optional<QString> currencySymbol(const QString& code, const CollectionEnvironment& environment);
//! Whether \a text, trimmed, names the currency \a code: its code in any case, its
//! symbol in \a environment, or a symbol the system's locales write for it.
bool namesCurrency(const QString& text, const QString& code, const CollectionEnvironment& environment);

//! "dd/MM/yyyy", or "dd/MM/yyyy HH:mm" on a date-time field, in local time.
QString shownDate(const SchemaField& field, utils::Instant date);

} // namespace pellum::collection::valuetexts
