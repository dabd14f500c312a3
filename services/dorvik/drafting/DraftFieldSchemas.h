#pragma once

#include "core/utils/JsonSchema.h"
#include "services/collection/models/SchemaField.h"
#include "services/files/models/FileKinds.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pellum::collection {
class Collection;
}

namespace pellum::dorvik {

//! \brief The JSON schemas a model drafts record fields with.
//!
//! Location, contact, several-contacts and file fields get a drafting form of their own,
//! whose descriptions say where each value may come from; every other draftable kind
//! offers its own model-facing schema (`SchemaField::toJsonSchema`). `strictSources` on
//! (background extraction): people and files come only from the cited messages; off (the
//! assistant): what the user typed counts as a source too. No state.
class DraftFieldSchemas
{
public:
    //! Field key and schema, in schema order.
    using Schemas = std::vector<utils::JsonSchemaProperty>;

    //! Every kind but person and several persons: team members are never drafted.
    static bool isDraftable(const collection::SchemaField& field);
    //! One entry per draftable field in schema order; the collection's primary field is
    //! built as the title.
    static Schemas forCollection(const collection::Collection& collection, bool strictSources);
    //! The schema of one draftable field; not for person fields.
    static utils::JsonSchema forField(const collection::SchemaField& field, bool strictSources, bool isTitle = false);
    //! The object schema of one contact reference: `sender`, `mention`, `card`,
    //! `other_person` (strict sources only), `name`, `phone`, `email`, none required.
    static utils::JsonSchema contactReference(bool strictSources,
                                              const std::optional<std::string>& description = std::nullopt);
    //! What a file field of \a type takes, in the words the model reads: "images",
    //! "videos", "audio", "PDFs", or "images, videos, audio and PDFs" for any file.
    static std::string acceptedKinds(files::FileType type);
};

} // namespace pellum::dorvik
