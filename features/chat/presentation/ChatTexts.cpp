#include "features/chat/presentation/ChatTexts.h"

namespace pellum::chat {

namespace {

ChatTexts::Lookup& lookup()
{
    static ChatTexts::Lookup installed;
    return installed;
}

} // namespace

QString ChatTexts::t(const QString& key)
{
    return lookup() ? lookup()(key) : key;
}

void ChatTexts::install(Lookup table)
{
    lookup() = std::move(table);
}

} // namespace pellum::chat
