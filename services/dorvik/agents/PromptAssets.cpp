/*
 * Reads prompt templates from Qt resources, keeps their text in one process-wide map and replaces
 * their placeholders. Rendering goes through the cached load first and then a single substitution
 * pass; read and binding errors both reach the caller through the returned future.
 */
#include "services/dorvik/agents/PromptAssets.h"

#include "core/errors/Errors.h"

#include <QtCore/QFile>

#include <regex>

namespace pellum::dorvik {

namespace prompt_assets_local {

std::map<std::string, std::string>& loadedAssets()
{
    static std::map<std::string, std::string> loaded;
    return loaded;
}

std::string readResource(const std::string& path)
{
    QFile file(QStringLiteral(":/") + QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        throw FormatError("Cannot read the prompt asset " + path);
    return file.readAll().toStdString();
}

} // namespace prompt_assets_local

Future<std::string> PromptAssets::load(const std::string& path)
{
    auto& loaded = prompt_assets_local::loadedAssets();
    auto found = loaded.find(path);
    if (found == loaded.end()) {
        try {
            found = loaded.emplace(path, prompt_assets_local::readResource(path)).first;
        } catch (...) {
            // The error travels in the future instead of being thrown from load. Nothing was
            // stored for the path, so the next call reads it again.
            return Future<std::string>::failed(std::current_exception());
        }
    }
    return Future<std::string>::ready(found->second);
}

std::string fillPlaceholders(const std::string& text, const PromptValues& values, const std::string& path)
{
    // std::regex's \w is ASCII word characters only, which is the placeholder syntax.
    static const std::regex placeholder(R"(\{\{(\w+)\}\})");
    std::string out;
    out.reserve(text.size());
    // Marks the end of the template text already copied. For "a {{x}} b" with x = "blue", the loop
    // appends "a " and "blue", and the tail after the loop adds " b".
    auto copiedUpTo = text.cbegin();
    for (auto it = std::sregex_iterator(text.cbegin(), text.cend(), placeholder); it != std::sregex_iterator(); ++it) {
        const std::smatch& match = *it;
        const std::string name = match[1].str();
        const auto value = values.find(name);
        if (value == values.end())
            throw FormatError("Unbound prompt placeholder: {{" + name + "}} in " + path);
        out.append(copiedUpTo, match[0].first);
        out += value->second;
        copiedUpTo = match[0].second;
    }
    out.append(copiedUpTo, text.cend());
    return out;
}

Future<std::string> renderPrompt(std::string path, PromptValues values)
{
    // path and values are by-value parameters, so the coroutine owns them and they are still valid
    // after this wait.
    const std::string text = co_await PromptAssets::load(path);
    co_return fillPlaceholders(text, values, path);
}

} // namespace pellum::dorvik
