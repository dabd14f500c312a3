// Any text reads as vCards without a crash or a hang; every contact needs a card of its own.
#include "services/chat/contact_cards/VCardParser.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto contacts = pellum::chat::parseVCards(text);
    if (static_cast<qsizetype>(contacts.size()) > text.count(QLatin1String("BEGIN"), Qt::CaseInsensitive))
        std::abort();
    for (const auto& contact : contacts)
        if (contact.displayName.size() > text.size() * 2 + 16)
            std::abort();
    return 0;
}
