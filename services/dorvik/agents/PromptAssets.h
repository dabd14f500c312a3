#pragma once

#include "core/async/Future.h"

#include <map>
#include <string>

namespace pellum::dorvik {

//! \brief The prompt templates shipped with the program, read as text at run time.
//!
//! A template's asset path ("lib/services/dorvik/agents/agent_search_record.md") names the
//! Qt resource ":/" + path. A template is read once and kept for the process: resources
//! never change while it runs. UI thread only.
class PromptAssets
{
public:
    //! The whole text of the asset at \a path; FormatError "Cannot read the prompt asset
    //! <path>" when there is none.
    static Future<std::string> load(const std::string& path);
};

//! The values a template's placeholders are filled with, by placeholder name.
using PromptValues = std::map<std::string, std::string>;

//! \brief The template at \a path with every "{{name}}" replaced by the value of its name.
//!
//! One left-to-right pass: inserted values are never scanned again, so a value that holds a
//! placeholder keeps it literally. Names are word characters (ASCII letters, digits, "_");
//! anything else between braces is plain text. Values the template does not use are
//! ignored. A placeholder without a value fails with FormatError "Unbound prompt
//! placeholder: {{<name>}} in <path>"; an unreadable template with the asset's error.
Future<std::string> renderPrompt(std::string path, PromptValues values = {});

//! The single pass of renderPrompt over \a text, already read from \a path.
std::string fillPlaceholders(const std::string& text, const PromptValues& values, const std::string& path);

} // namespace pellum::dorvik
