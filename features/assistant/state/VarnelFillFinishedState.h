#pragma once

#include "features/assistant/state/AssistantTexts.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>

namespace pellum::extraction {
class ExtractionRun;
} // namespace pellum::extraction

namespace pellum::assistant {

//! \brief What the transcript's card of a finished fill says of its run.
struct VarnelFillFinishedText
{
    //! The run refilled fields on existing records.
    bool refill = false;
    //! `varnel.fill.refill_card_title_done` (a refill) or `varnel.fill.card_title_done` of the
    //! collections' names joined by ", ".
    QString title;
    //! Records filled (a refill) or found; 0 without the run.
    int count = 0;
    //! `varnel.fill.filled_total` or `varnel.fill.found_total` of the count.
    QString status;
    //! `varnel.fill.finished` with the messages read when the run counts them, else
    //! `varnel.fill.done`; then " · " and `varnel.fill.stopped` when the run ended other
    //! than done.
    QString line;
};

//! The texts of the finished card of \a run, which may be missing, over collections \a names.
VarnelFillFinishedText varnelFillFinishedText(const extraction::ExtractionRun* run, const QStringList& names,
                                              const AssistantTexts& texts);

//! \brief The card of a finished fill in its own conversation's transcript: the summary of
//! its run, read again whenever the extraction state changes, so its counts and stopped
//! mark follow a later sync of the run.
class VarnelFillFinishedState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString runUid READ runUid WRITE setRunUid NOTIFY changed)
    //! The names of the fill's collections, for the title.
    Q_PROPERTY(QStringList names READ names WRITE setNames NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool refill READ refill NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QString line READ line NOTIFY changed)

public:
    struct Ports
    {
        //! The run with a uid when the extraction service knows it. Required.
        std::function<std::shared_ptr<const extraction::ExtractionRun>(const QString& uid)> run;
        //! Calls its argument whenever the extraction state changes; gives what stops it.
        //! Required.
        std::function<std::function<void()>(std::function<void()> changed)> follow;
        AssistantTexts texts;
    };

    //! ArgumentError when a port is unset.
    explicit VarnelFillFinishedState(Ports ports, QObject* parent = nullptr);
    ~VarnelFillFinishedState() override;

    //! Stops following (the owner of what `follow` reaches goes before the views do).
    void stopFollowing();

    const QString& runUid() const { return m_runUid; }
    void setRunUid(const QString& uid);
    const QStringList& names() const { return m_names; }
    void setNames(const QStringList& names);
    QString title() const { return m_text.title; }
    bool refill() const { return m_text.refill; }
    QString status() const { return m_text.status; }
    QString line() const { return m_text.line; }

signals:
    void changed();

private:
    void rebuild();

    Ports m_ports;
    std::function<void()> m_stopFollowing;
    QString m_runUid;
    QStringList m_names;
    VarnelFillFinishedText m_text;
};

} // namespace pellum::assistant
