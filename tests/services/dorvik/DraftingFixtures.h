#pragma once

#include "services/collection/models/Collection.h"
#include "services/collection/models/CollectionEnvironment.h"
#include "services/collection/models/CollectionJson.h"
#include "services/dorvik/models/DorvikJson.h"
#include "services/dorvik/models/DorvikLlmTool.h"
#include "services/collection/models/FieldValue.h"
#include "services/collection/models/Record.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellum::dorvik::test {

//! A workspace "org-1", contacts c1 and c2 and the country "US": the collection
//! environment the drafting tests hand the objects they build.
class DraftingEnvironment
{
public:
    DraftingEnvironment();
    DraftingEnvironment(const DraftingEnvironment&) = delete;
    DraftingEnvironment& operator=(const DraftingEnvironment&) = delete;

    const collection::CollectionEnvironment& environment() const { return *m_environment; }
    const std::shared_ptr<const collection::CollectionEnvironment>& sharedEnvironment() const { return m_environment; }

private:
    std::shared_ptr<const collection::CollectionEnvironment> m_environment;
};

//! One field of a test collection, by its stored kind name.
struct FieldSpec
{
    FieldSpec(std::string type, std::string name, collection::Json config = nullptr,
              std::optional<std::string> description = std::nullopt)
        : type(std::move(type)), name(std::move(name)), config(std::move(config)), description(std::move(description))
    {
    }

    std::string type;
    std::string name;
    collection::Json config;
    std::optional<std::string> description;
};

//! A collection \a uid of \a fields (uids "<uid>-f<index>", keys from the names), the
//! field at \a titleIndex as its primary field.
collection::Collection collectionOf(const std::string& uid, const std::string& name, const std::vector<FieldSpec>& fields,
                                    std::optional<int> titleIndex = std::nullopt);

//! A collection "Listings" holding every one of the fourteen kinds once, titled by its
//! text field.
collection::Collection everyKindCollection();

//! The field of \a collection whose key is \a key.
collection::SchemaFieldPtr fieldNamed(const collection::Collection& collection, const std::string& key);

//! A record \a uid of \a collectionUid holding \a values.
collection::Record recordOf(const std::string& collectionUid, const std::string& uid,
                            std::vector<collection::FieldValuePtr> values);

//! Values of record \a entity for \a field.
collection::FieldValuePtr textValue(const collection::SchemaFieldPtr& field, const std::string& entity, const std::string& text);
collection::FieldValuePtr numberValue(const collection::SchemaFieldPtr& field, const std::string& entity, double number,
                                      std::optional<std::string> unit = std::nullopt);
collection::FieldValuePtr priceValue(const collection::SchemaFieldPtr& field, const std::string& entity, double amount,
                                     const std::string& currency);
collection::FieldValuePtr contactValue(const collection::SchemaFieldPtr& field, const std::string& entity, const std::string& uid);

//! A tool named draft_records offering new records of \a collection under
//! `records.<key>`, its fields typed as drafting types them and the title required; the
//! handler does nothing.
DorvikLlmTool draftRecordsShapedTool(const collection::Collection& collection, const std::string& key);

//! The golden file \a name under golden/ equals \a actual and a final line break;
//! PELLUM_UPDATE_GOLDENS=1 rewrites it instead.
void expectGoldenText(const std::string& name, const std::string& actual);

} // namespace pellum::dorvik::test
