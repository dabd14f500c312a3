#pragma once

#include "core/async/Future.h"

#include <string>

namespace pellum::dorvik {

//! \brief The operations of the `draft_records` tool that stand on their own.
class DraftRecordsTool
{
public:
    static constexpr const char* kRulesAsset = "lib/services/dorvik/drafting/drafting_rules.md";

    //! The drafting rules both users of the tool put into their system prompts: the rules
    //! template, read anew on every call, with its four notes filled for the two switches.
    //! \a forExtraction: the background extraction agent, whose messages carry the
    //! readings of their files (else the assistant, which opens files itself).
    //! \a strictSources: senders, locations and files come only from the cited messages.
    //! Fails with the asset's error when the template cannot be read.
    static Future<std::string> rules(bool forExtraction, bool strictSources = true);

    //! The rules filled into \a text, the template already read.
    static std::string fillRules(std::string text, bool forExtraction, bool strictSources);
};

} // namespace pellum::dorvik
