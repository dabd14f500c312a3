#pragma once

#include "services/dorvik/models/MediaModality.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonObject>
#include <QtCore/QString>

#include <optional>
#include <vector>

namespace pellum::dorvik {

//! \brief Which model on which platform serves one use ("default", "small", "large",
//! "image", "audio", "document").
struct DorvikRoute
{
    QString key;
    //! "" when the answer named none.
    QString model;
    //! "openai", "openai-compat", "vertex" or "anthropic"; "" when the answer named none.
    QString platform;
    MediaModalities modalities;

    //! Both the model and the platform are named.
    bool isSet() const { return !model.isEmpty() && !platform.isEmpty(); }
    //! {"model", "platform", "modalities"}; the key is not part of it.
    QJsonObject toJson() const;
    //! Texts that are absent (or not texts) read as ""; an absent list as no modalities.
    static DorvikRoute fromJson(const QString& key, const QJsonObject& object);
    //! "DorvikRoute(<key>: <model> on <platform>, <modalities>)".
    QString toString() const;

    bool operator==(const DorvikRoute& other) const = default;
};

//! \brief The routing decisions of one answer of the backend: platforms and models of
//! the default, small and large uses, the media routes, and the copy's times.
struct DorvikRoutingAccess
{
    QString largePlatform;
    QString smallPlatform;
    QString defaultPlatform;
    //! Until when the cached copy may be used (UTC).
    QDateTime expiry;
    QString largeModel;
    QString smallModel;
    QString defaultModel;
    MediaModalities defaultModalities;
    MediaModalities smallModalities;
    //! When the backend last changed the routing (UTC).
    QDateTime updatedAt;
    //! The routes of the answer, one per key, in the order they were read.
    std::vector<DorvikRoute> routes;

    //! The route stored under \a key when it is set; none otherwise.
    std::optional<DorvikRoute> route(const QString& key) const;
    //! The "default" route, else one made of the default model, platform and modalities.
    DorvikRoute defaultRoute() const;
    //! The route of \a modality; else the small model on "vertex" when the small platform
    //! is "vertex" and names a model; else the default model on "vertex".
    DorvikRoute mediaRoute(MediaModality modality) const;
    //! "DorvikRoutingAccess(largePlatform: …, …, routes: [...], updatedAt: …)".
    QString toString() const;

    bool operator==(const DorvikRoutingAccess& other) const = default;
};

//! The ISO 8601 text (UTC, milliseconds) in which routing times are stored and sent.
QString routingTimeText(const QDateTime& time);

} // namespace pellum::dorvik
