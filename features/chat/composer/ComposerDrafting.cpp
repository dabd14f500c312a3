/*
 * Holds the fixed replies that stand for an unusable draft and turns exceptions into short
 * analytics names.
 */
#include "features/chat/composer/ComposerDrafting.h"

#include "core/errors/Errors.h"

namespace pellum::chatui {

QString ComposerDrafting::noResponseReply()
{
    return QStringLiteral("No response from message drafting AI");
}

QString ComposerDrafting::invalidDraftReply()
{
    return QStringLiteral("Drafted message is invalid or missing content");
}

bool ComposerDrafting::isErrorReply(const QString& text)
{
    // Matches the whole text exactly, so a draft that merely quotes a reply is not an error.
    return text == noResponseReply() || text == invalidDraftReply();
}

std::string ComposerDrafting::errorType(const std::exception_ptr& error)
{
    try {
        // The first matching handler wins, so std::runtime_error must stay below the specific
        // types.
        std::rethrow_exception(error);
    } catch (const TimeoutError&) {
        return "timeout";
    } catch (const BackendError&) {
        return "backend";
    } catch (const FormatError&) {
        return "format";
    } catch (const std::runtime_error&) {
        return "error";
    } catch (...) {
        return "unknown";
    }
}

} // namespace pellum::chatui
