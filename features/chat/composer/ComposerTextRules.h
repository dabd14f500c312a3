#pragma once

#include "services/chat/service/ChatDraft.h"

#include <QtCore/QString>

#include <optional>
#include <vector>

namespace pellum::chatui {

//! A mention inside the composer's text: "@" + displayName between start and end
//! (exclusive), in UTF-16 code units as QString counts them.
using ComposerMention = chat::DraftMention;

//! \brief The composer's text bookkeeping as pure functions, so the listener's table of
//! edits can be tested without a field.
namespace ComposerTextRules {

//! A whole mention removed by one deleted character inside it.
struct MentionDeletion
{
    QString text;
    int caret = 0;
    std::vector<ComposerMention> mentions;
};

//! When exactly one character inside a mention was removed between \a before and \a after:
//! the text without that whole mention, the caret at its start, and the other mentions
//! (those after it moved back). None otherwise.
std::optional<MentionDeletion> wholeMentionDeletion(const QString& before, const QString& after,
                                                    const std::vector<ComposerMention>& mentions);

//! The mentions after the text changed from \a before to \a after: one touching the
//! changed stretch is dropped, one after it moves by the change in length, and only those
//! whose text still reads "@" + name are kept.
std::vector<ComposerMention> reanchor(const QString& before, const QString& after,
                                      const std::vector<ComposerMention>& mentions);

//! The active "@" and the text typed after it up to the caret.
struct MentionQuery
{
    int start = 0;
    QString query;
};

//! The query at a collapsed selection \a selectionStart..\a selectionEnd, or none.
std::optional<MentionQuery> mentionQuery(const QString& text, int selectionStart, int selectionEnd,
                                         const std::vector<ComposerMention>& mentions);

//! \a mentions moved back by \a by, for a text whose front lost \a by characters.
std::vector<ComposerMention> shifted(const std::vector<ComposerMention>& mentions, int by);

} // namespace ComposerTextRules

} // namespace pellum::chatui
