/*
 * Turns the composer's models into plain values that QML can read, with missing texts made empty
 * and enums made into names. A missing event, preview or note gives a default value, whose empty
 * id or address means there is nothing to show.
 */
#include "features/chat/composer/ComposerValues.h"

#include "core/net/UrlUtils.h"

namespace pellum::chatui {

ComposerEventRef ComposerEventRef::of(const chat::ChatEventPtr& event)
{
    if (!event)
        return {};
    return {event->id(), event->senderName().value_or(event->senderId()), event->plainText(),
            chat::toString(event->contentType())};
}

ComposerLinkCard ComposerLinkCard::of(const std::optional<net::LinkPreview>& preview)
{
    if (!preview)
        return {};
    const net::LinkPreview& p = *preview;
    ComposerLinkCard card;
    card.url = p.url;
    // A missing title and one of spaces alone both end up empty.
    card.title = p.title.value_or(QString()).trimmed();
    card.domain = net::UrlUtils::getDomain(p.url).value_or(net::UrlUtils::sanitizeForDisplay(p.url));
    // The picture travels inside the URL, so showing it needs no further request. Missing and
    // empty bytes both leave the image empty, and bytes without a type are labelled as JPEG.
    if (p.imageBytes && !p.imageBytes->isEmpty())
        card.image = QStringLiteral("data:%1;base64,%2")
                         .arg(p.imageMimeType.value_or(QStringLiteral("image/jpeg")),
                              QString::fromLatin1(p.imageBytes->toBase64()));
    return card;
}

ComposerVoiceNote ComposerVoiceNote::of(const std::optional<files::RecordedVoiceNote>& note)
{
    if (!note)
        return {};
    ComposerVoiceNote value;
    value.id = note->id;
    value.path = note->path;
    value.durationMs = qint64(note->duration.count());
    for (int level : note->waveform)
        value.waveform.push_back(level);
    return value;
}

ComposerActionButton ComposerActionButton::of(const ComposerRules::ActionButton& b)
{
    // Must keep the order of ComposerButtonTone, whose value is the index below.
    static const char* const tones[] = {"surface", "chatPrimary", "themePrimary", "tertiary"};
    ComposerActionButton value;
    value.identity = b.identity;
    value.icon = b.icon;
    value.tooltipKey = b.tooltipKey;
    value.tone = QString::fromLatin1(tones[int(b.tone)]);
    // Saving an edit is also "send" here; only the identity, icon, tooltip and tone tell it from a
    // normal send.
    value.action = b.action == ComposerRules::ButtonAction::send         ? QStringLiteral("send")
                 : b.action == ComposerRules::ButtonAction::startVoice ? QStringLiteral("voice")
                                                                       : QString();
    value.enabled = b.enabled;
    value.busy = b.busy;
    return value;
}

} // namespace pellum::chatui
