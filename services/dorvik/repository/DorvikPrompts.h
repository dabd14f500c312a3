#pragma once

#include "core/utils/JsonSchema.h"

#include <QtCore/QString>

#include <optional>
#include <string>

namespace pellum::dorvik {

//! \brief The fixed texts of the AI layer's own conversations: the system prompts and user
//! lines of media understanding, and the prompt, user message and answer schema of message
//! drafting. Their wording is part of what the models were tuned on; change it only on
//! purpose.
class DorvikPrompts
{
public:
    DorvikPrompts() = delete;

    static std::string describeImageSystem();
    static std::string transcribeAudioSystem();
    static std::string readDocumentSystem();
    static std::string draftMessageSystem();

    //! The user text of an image description. Blank values add no line.
    static std::string describeImageLines(const std::optional<QString>& caption, const std::optional<QString>& focus);
    //! The user text of a transcription; \a durationSeconds is announced in whole seconds
    //! (truncated) when above zero.
    static std::string transcribeAudioLines(double durationSeconds, const std::optional<QString>& hint);
    //! The user text of a document reading; \a pageCount is announced when above zero.
    static std::string readDocumentLines(const std::optional<QString>& caption, const std::optional<QString>& fileName,
                                         const std::optional<QString>& focus, int pageCount);

    //! The drafting conversation's one user message around the stitched \a history and
    //! the composer's \a userInput.
    static std::string draftMessageUser(const QString& history, const QString& userInput);
    //! The drafting answer's schema: `valid` (required boolean) and `content` (optional
    //! text), closed.
    static utils::JsonSchema draftMessageSchema();
    static constexpr const char* kDraftResponseName = "draft_message_response";
};

} // namespace pellum::dorvik
