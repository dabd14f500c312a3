#pragma once

#include "services/collection/models/CollectionJson.h"

#include <QtCore/QString>

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace pellum::collection {

//! \brief One option of a select, multi-select or status field. Record values of these
//! kinds hold option uids; the model is offered and answers with `value`.
struct FieldSelectOption
{
    QString uid;
    QString label;
    QString value;
    //! Carried through reading, writing, copying and equality; nothing interprets it.
    std::optional<QString> category;
    //! One of the twelve colour names the option editor writes ("red", ..., "charcoal").
    std::optional<QString> color;

    //! "uid", "label" and "value" must be text, "category" and "color" text or null;
    //! anything else throws FormatError.
    static FieldSelectOption fromJson(const Json& json);
    //! The three texts always, "category" and "color" only when set.
    Json toJson() const;
    //! A fresh uid, \a value as given (the settings pass the label), no category.
    static FieldSelectOption create(std::optional<QString> color, QString label, QString value);

    bool operator==(const FieldSelectOption& other) const = default;
};

std::size_t qHash(const FieldSelectOption& option, std::size_t seed = 0);

//! An option with its position in its list.
using ResolvedOption = std::pair<int, FieldSelectOption>;

//! Lookups by stored option uid.
namespace selectoptions {

//! The first option whose uid is \a stored, with its index; none without one.
std::optional<ResolvedOption> resolve(const std::vector<FieldSelectOption>& options, const QString& stored);
//! The first option whose value (the model's form) is \a value, with its index.
std::optional<ResolvedOption> resolveByValue(const std::vector<FieldSelectOption>& options, const QString& value);
//! The resolved options of \a stored in its order; values no option has are left out.
std::vector<ResolvedOption> resolveAll(const std::vector<FieldSelectOption>& options,
                                       const std::vector<QString>& stored);

} // namespace selectoptions

} // namespace pellum::collection
