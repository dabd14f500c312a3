#pragma once

#include "features/collection/settings/SettingsPageBase.h"
#include "core/async/Clock.h"
#include "services/collection/models/MediaPolicy.h"

#include <QtCore/QHash>
#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace pellum::collection {


//! \brief The AI autopilot page of a collection's settings: which chat media the AI reads
//! for the collection, saved at once, and the footer that leads to the autopilot screen.
//!
//! While a policy save runs the options do not react, so saves never overlap. Each saved
//! change is tracked as "autopilot_updated" with the seconds since the same setting last
//! changed on this page.
class AiAutopilotPageState : public SettingsPageBase
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hasCollection READ hasCollection NOTIFY policyChanged)
    Q_PROPERTY(bool readsImages READ readsImages NOTIFY policyChanged)
    Q_PROPERTY(bool readsVoice READ readsVoice NOTIFY policyChanged)
    Q_PROPERTY(bool readsDocuments READ readsDocuments NOTIFY policyChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
    //! The footer's value: "collections.autopilot.set_up", ".on" or ".off".
    Q_PROPERTY(QString footerKey READ footerKey NOTIFY footerChanged)
    Q_PROPERTY(bool autopilotOn READ autopilotOn NOTIFY footerChanged)

public:
    static constexpr double kPopoverWidth = 320;

    explicit AiAutopilotPageState(QObject* parent = nullptr);
    ~AiAutopilotPageState() override;

    bool hasCollection() const;
    MediaPolicy policy() const;
    bool readsImages() const { return policy().image; }
    bool readsVoice() const { return policy().audio; }
    bool readsDocuments() const { return policy().pdf; }
    bool saving() const { return m_saving; }
    QString footerKey() const;
    bool autopilotOn() const;

    //! Turns one medium ("image", "audio" or "pdf") over and saves; nothing while saving.
    Q_INVOKABLE void toggle(const QString& medium);
    //! Saves \a next as the collection's policy (a completed future when nothing starts).
    Future<void> updateMedia(MediaPolicy next);
    //! The page was shown: tracks "autopilot_settings_opened".
    Q_INVOKABLE void opened();
    //! The learn-more popover opens: counts it.
    Q_INVOKABLE void learnMoreOpened();
    //! The footer's tap: closes the panel (`closeRequested`) and opens the autopilot screen
    //! on this collection.
    Q_INVOKABLE void openAutopilot();
    //! The popover's insets (left, top, right, bottom as x, y, width, height) under the help
    //! button \a anchor in an overlay \a overlayWidth wide; all 0 without a laid-out anchor.
    Q_INVOKABLE static QRectF belowAnchor(const QRectF& anchor, double overlayWidth, bool rightToLeft);

signals:
    void policyChanged();
    void savingChanged();
    void footerChanged();
    void closeRequested();

private:
    void inputsGiven() override { watch(); }
    void watch();
    void setSaving(bool saving);
    bool agentEnabled() const;

    bool m_saving = false;
    QHash<QString, async::Clock::Duration> m_lastChange;
    QMetaObject::Connection m_collectionWatch;
    std::function<void()> m_stopAutopilotWatch;
};

} // namespace pellum::collection
