#include "services/dorvik/drafting/DraftFieldSchemas.h"

#include "services/collection/models/Collection.h"
#include "services/collection/models/schema_fields/FileSchemaField.h"

namespace pellum::dorvik {

namespace draft_field_schemas_local {

using utils::JsonParameterType;
using utils::JsonSchema;

std::string describedAs(const collection::SchemaField& field)
{
    return field.description().value_or(field.name()).toStdString();
}

JsonSchema text(const char* description)
{
    return JsonSchema(JsonParameterType::String, JsonSchema::Fields().withDescription(description));
}

JsonSchema coordinate(const char* description)
{
    return JsonSchema(JsonParameterType::Number, JsonSchema::Fields().withDescription(description).withRequired());
}

JsonSchema location(const collection::SchemaField& field)
{
    return JsonSchema(
        JsonParameterType::Object,
        JsonSchema::Fields()
            .withDescription(describedAs(field)
                             + " Fill this only from a <location> tag in one of this record's messages: copy its lat and "
                               "lng exactly, and include that message in message_ids. A place name, however precise, is "
                               "not a location — if the chat only names the place, leave this out.")
            .withProperties({{"lat", coordinate("Latitude, as the tag gives it.")},
                             {"lng", coordinate("Longitude, as the tag gives it.")}}));
}

JsonSchema files(const collection::FileSchemaField& field)
{
    return JsonSchema::array(
        JsonSchema(JsonParameterType::String),
        JsonSchema::ArrayFields().withDescription(
            describedAs(field) + " Takes " + DraftFieldSchemas::acceptedKinds(field.fileType())
            + (field.multiple() ? "" : ", one file only")
            + ". Give the `id` of each <chat_message> holding a file for it; the message must be one of this record's."));
}

} // namespace draft_field_schemas_local

bool DraftFieldSchemas::isDraftable(const collection::SchemaField& field)
{
    return field.type() != collection::FieldType::person && field.type() != collection::FieldType::multiPerson;
}

DraftFieldSchemas::Schemas DraftFieldSchemas::forCollection(const collection::Collection& collection, bool strictSources)
{
    Schemas schemas;
    const std::optional<QString>& titleUid = collection.primaryFieldUid();
    for (const collection::SchemaFieldPtr& field : collection.fields()) {
        if (!isDraftable(*field))
            continue;
        schemas.emplace_back(field->key().toStdString(),
                             forField(*field, strictSources, titleUid.has_value() && *titleUid == field->uid()));
    }
    return schemas;
}

utils::JsonSchema DraftFieldSchemas::forField(const collection::SchemaField& field, bool strictSources, bool isTitle)
{
    using namespace draft_field_schemas_local;
    const auto schema = [&]() -> JsonSchema {
        switch (field.type()) {
        case collection::FieldType::location:
            return location(field);
        case collection::FieldType::contact:
            return contactReference(strictSources, describedAs(field));
        case collection::FieldType::multiContact:
            return JsonSchema::array(contactReference(strictSources),
                                     JsonSchema::ArrayFields().withDescription(describedAs(field) + " One entry per person."));
        case collection::FieldType::file:
            return files(static_cast<const collection::FileSchemaField&>(field));
        default:
            return field.toJsonSchema();
        }
    }();
    if (!isTitle)
        return schema;
    return schema.copyWith(schema.description().value_or(field.name().toStdString())
                           + " This is the record's title and must always be set.");
}

utils::JsonSchema DraftFieldSchemas::contactReference(bool strictSources, const std::optional<std::string>& description)
{
    using namespace draft_field_schemas_local;
    std::string about = description ? *description + " " : std::string();
    about += "Say who this is; code finds or adds the contact. Read what this field holds first. `sender` when the "
             "person wrote one of this record's messages, `mention` when a <mention> in one tags them, `card` when a "
             "<contact_card> holds them";
    if (strictSources)
        about += ", `other_person` when they are the one a one-to-one chat is with";
    about += "; otherwise their `name` with the `phone` or `email` the chat writes beside them. Send the person even "
             "when only a name is known. A phone or email you write must appear in this record's chat";
    if (!strictSources)
        about += " or in what the user typed";
    about += ".";

    std::vector<utils::JsonSchemaProperty> properties{
        {"sender", text("The `id` of a <chat_message> this person sent. Use it whenever the person who wrote it is the "
                        "one this field holds, even when their name shows as a number.")},
        {"mention", text("The `id` of a <chat_message> with a <mention> of this person. When it tags several people, "
                         "add `name` exactly as its <mention> shows it.")},
        {"card", text("The `id` of a <chat_message> with this person's <contact_card>. Add `name` when the message "
                      "holds several cards.")},
    };
    if (strictSources)
        properties.emplace_back(
            "other_person", text("The `id` of one of this record's messages in a one-to-one chat: the person that chat "
                                 "is with, even when only the user wrote in it. Their number comes from the chat. Never "
                                 "in a group."));
    properties.emplace_back("name", text("Their name, as the chat writes it."));
    properties.emplace_back("phone", text("Their phone number, as written."));
    properties.emplace_back("email", text("Their email address."));
    return JsonSchema(JsonParameterType::Object,
                      JsonSchema::Fields().withDescription(std::move(about)).withProperties(std::move(properties)));
}

std::string DraftFieldSchemas::acceptedKinds(files::FileType type)
{
    switch (type) {
    case files::FileType::image:
        return "images";
    case files::FileType::video:
        return "videos";
    case files::FileType::audio:
        return "audio";
    case files::FileType::document:
        return "PDFs";
    case files::FileType::other:
        break;
    }
    return "images, videos, audio and PDFs";
}

} // namespace pellum::dorvik
