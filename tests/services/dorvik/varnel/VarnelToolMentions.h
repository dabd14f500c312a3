#pragma once

#include "services/dorvik/varnel/VarnelTool.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QString>

#include <algorithm>
#include <set>
#include <utility>
#include <string>
#include <vector>

namespace pellum::dorvik::varnel::test {

//! Every tool name a model conversation of the assistant can be offered: the catalogue and
//! the design research's own tools.
inline std::vector<std::string> varnelAllToolNames()
{
    std::vector<std::string> names;
    for (const VarnelTool tool : varnelTools())
        names.push_back(wireName(tool));
    for (const char* research : {"list_chats", "read_chat", "look_at", "notes", "explore", "search_messages", "check_setup"}) {
        if (std::find(names.begin(), names.end(), research) == names.end())
            names.push_back(research);
    }
    return names;
}

//! The tool names \a text tells the model of. A name with an underscore counts wherever it
//! stands as a word; a one-word name ("organise", "notes") is a plain word too, so it counts
//! only in backticks or after "call".
inline std::set<std::string> varnelToolsSaidIn(const QString& text)
{
    static const std::vector<std::pair<std::string, QRegularExpression>> patterns = [] {
        std::vector<std::pair<std::string, QRegularExpression>> out;
        for (const std::string& name : varnelAllToolNames()) {
            const QString n = QRegularExpression::escape(QString::fromStdString(name));
            out.emplace_back(name, QRegularExpression(name.find('_') != std::string::npos
                                                          ? QStringLiteral("(?<![A-Za-z0-9_])%1(?![A-Za-z0-9_])").arg(n)
                                                          : QStringLiteral("`%1`|\\bcall(?:ing)? %1\\b").arg(n)));
        }
        return out;
    }();
    std::set<std::string> said;
    for (const auto& [name, pattern] : patterns) {
        if (pattern.match(text).hasMatch())
            said.insert(name);
    }
    return said;
}

} // namespace pellum::dorvik::varnel::test
