/*
 * Prepares an exception's text for display, stripping the "Exception:" marker and outer whitespace
 * from recoverable errors only.
 */
#include "core/config/ErrorHandler.h"

#include "core/errors/Errors.h"

namespace pellum::config {

namespace {

std::string trimmed(const std::string& text)
{
    // The range '\t' to '\r' covers tab, newline, vertical tab, form feed and carriage return.
    // Bytes of multi-byte UTF-8 characters never match.
    const auto isSpace = [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isSpace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && isSpace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

} // namespace

std::string ErrorHandler::getErrorMessage(const std::exception_ptr& error)
{
    std::string text = errorText(error);
    // A null error also leaves here, with the empty text errorText gives for it.
    if (!isRecoverable(error))
        return text;
    static constexpr std::string_view kMarker = "Exception:";
    // "Exception: Exception: no network" loses both markers, and trimming then leaves "no
    // network". Spaces inside the text stay.
    for (auto pos = text.find(kMarker); pos != std::string::npos; pos = text.find(kMarker, pos))
        text.erase(pos, kMarker.size());
    return trimmed(text);
}

} // namespace pellum::config
