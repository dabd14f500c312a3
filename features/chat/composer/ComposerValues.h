#pragma once

//! \file
//! The values the composer hands to QML: the reply target or edited message, the link
//! card, the recorded voice note, the upload progress and the action button. Each is empty
//! (its id or address empty) when there is nothing to show.

#include "core/net/LinkPreview.h"
#include "features/chat/composer/ComposerRules.h"
#include "services/chat/models/ChatEvent.h"
#include "services/files/models/RecordedVoiceNote.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantList>

#include <optional>

namespace pellum::chatui {

//! The reply target or the edited message as the strip above the field shows it.
struct ComposerEventRef
{
    Q_GADGET
    Q_PROPERTY(QString eventId MEMBER eventId)
    Q_PROPERTY(QString sender MEMBER sender)
    Q_PROPERTY(QString text MEMBER text)
    Q_PROPERTY(QString contentType MEMBER contentType)

public:
    QString eventId; //!< empty: no message
    //! The sender's display name, else their id.
    QString sender;
    QString text;
    QString contentType;

    static ComposerEventRef of(const chat::ChatEventPtr& event);
    bool operator==(const ComposerEventRef&) const = default;
};

//! The card of the first link in the text.
struct ComposerLinkCard
{
    Q_GADGET
    Q_PROPERTY(QString url MEMBER url)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString domain MEMBER domain)
    Q_PROPERTY(QString image MEMBER image)

public:
    QString url; //!< empty: no card
    QString title;
    //! The link's domain, else its address as it may be shown.
    QString domain;
    //! The preview's picture as a data URL; empty without one.
    QString image;

    static ComposerLinkCard of(const std::optional<net::LinkPreview>& preview);
    bool operator==(const ComposerLinkCard&) const = default;
};

//! A recorded voice note waiting for review.
struct ComposerVoiceNote
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString path MEMBER path)
    Q_PROPERTY(qint64 durationMs MEMBER durationMs)
    Q_PROPERTY(QVariantList waveform MEMBER waveform)

public:
    QString id; //!< empty: no note
    QString path;
    qint64 durationMs = 0;
    //! The levels of the note, oldest first (ints).
    QVariantList waveform;

    static ComposerVoiceNote of(const std::optional<files::RecordedVoiceNote>& note);
    bool operator==(const ComposerVoiceNote&) const = default;
};

//! The upload progress of the local echoes, by transaction id.
struct ComposerUploadProgress
{
    Q_GADGET
    Q_PROPERTY(QStringList keys READ keys)

public:
    QHash<QString, double> fractions;

    QStringList keys() const { return fractions.keys(); }
    //! Whether \a key has an upload under way.
    Q_INVOKABLE bool has(const QString& key) const { return fractions.contains(key); }
    //! The uploaded fraction (0 to 1) of \a key; 0 when it has none.
    Q_INVOKABLE double fraction(const QString& key) const { return fractions.value(key, 0.0); }
    bool operator==(const ComposerUploadProgress&) const = default;
};

//! The one action button at the end of the input row.
struct ComposerActionButton
{
    Q_GADGET
    Q_PROPERTY(QString identity MEMBER identity)
    Q_PROPERTY(QString icon MEMBER icon)
    Q_PROPERTY(QString tooltipKey MEMBER tooltipKey)
    Q_PROPERTY(QString tone MEMBER tone)
    Q_PROPERTY(QString action MEMBER action)
    Q_PROPERTY(bool enabled MEMBER enabled)
    Q_PROPERTY(bool busy MEMBER busy)

public:
    QString identity; //!< empty: no controller yet
    QString icon;
    QString tooltipKey;
    //! "surface", "chatPrimary", "themePrimary" or "tertiary".
    QString tone;
    //! "send", "voice" or empty (the button does nothing when pressed).
    QString action;
    bool enabled = false;
    bool busy = false;

    static ComposerActionButton of(const ComposerRules::ActionButton& button);
    bool operator==(const ComposerActionButton&) const = default;
};

} // namespace pellum::chatui
