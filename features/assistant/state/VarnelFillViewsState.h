#pragma once

// The texts' header also names the fill, its run and a waiting request.
#include "features/assistant/state/VarnelFillStatus.h"

#include <QtCore/QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace pellum::assistant {

class VarnelFillTicker;
class VarnelFillTickers;

//! What the fill views read of this device's fills; every port is required.
struct VarnelFillViewPorts
{
    //! The fill that runs or ran last; null without one.
    std::function<std::shared_ptr<extraction::ExtractionFill>()> current;
    //! The requests waiting behind it, in queue order.
    std::function<std::vector<extraction::ExtractionFillWaiting>()> waiting;
    //! Calls the callback whenever the current fill, the waiting requests or the extraction
    //! data change; gives what stops it.
    std::function<std::function<void()>(std::function<void()> changed)> follow;
    //! The conversation the assistant shows now.
    std::function<QString()> conversationId;
    //! Whether the assistant has still to tell the model how \a fill ended.
    std::function<bool(const std::shared_ptr<extraction::ExtractionFill>& fill)> waitingToReport;
    //! From 0 to 1; none while no chunk of \a run is planned.
    std::function<std::optional<double>(const extraction::ExtractionRun& run)> progressOf;
    //! The time left of \a run in words; asked once per rebuild, as it moves its estimate.
    std::function<QString(const extraction::ExtractionRun& run)> timeLeft;
    //! The fill of another conversation that this one shows: running, or finished and held
    //! for it. Unset: none.
    std::function<std::shared_ptr<extraction::ExtractionFill>()> elsewhere;
    //! Takes the finished fill shown from elsewhere over into this conversation; false when
    //! there was nothing to take. Unset: it cannot be taken over.
    std::function<bool()> continueFill;
    AssistantTexts texts;
    //! The tickers the fill views share, one per fill.
    std::shared_ptr<VarnelFillTickers> tickers;
};

//! \brief The fill card one view shows, rebuilt whenever the fill or the queue changes and
//! each second while the fill runs: the title by kind and state, the whole percent and the
//! progress while it runs, the chats and messages line where the view shows one, and the
//! status line. A view of a fill of another conversation shows nothing.
class VarnelFillCardState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Given by the assistant host")
    Q_PROPERTY(bool hasCard READ hasCard NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString percent READ percent NOTIFY changed)
    //! From 0 to 1 while the fill runs.
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    //! The fill has ended: the finished look, without bar or percent.
    Q_PROPERTY(bool done READ done NOTIFY changed)
    Q_PROPERTY(bool refill READ refill NOTIFY changed)
    Q_PROPERTY(QString meta READ meta NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    //! The fill's first collection, which its drafts view opens on.
    Q_PROPERTY(QString collectionId READ collectionId NOTIFY changed)

public:
    ~VarnelFillCardState() override;

    bool hasCard() const { return m_hasCard; }
    const QString& title() const { return m_title; }
    const QString& percent() const { return m_percent; }
    double progress() const { return m_progress; }
    bool done() const { return m_done; }
    bool refill() const { return m_refill; }
    const QString& meta() const { return m_meta; }
    const QString& status() const { return m_status; }
    const QString& collectionId() const { return m_collectionId; }
    //! The fill shown, or whose card waits to show; null without one.
    const std::shared_ptr<extraction::ExtractionFill>& fill() const;

    //! Reads the fill and the queue again.
    void rebuild();

signals:
    void changed();

protected:
    VarnelFillCardState(VarnelFillViewPorts ports, bool withMeta, QObject* parent);
    //! Follows the fills and builds the first time; the derived view's constructor calls it.
    void start();

    const VarnelFillViewPorts& ports() const { return m_ports; }
    //! The conversation whose fills this view shows.
    virtual QString shownConversation() const = 0;
    //! The fill this view follows: the current one when it is the shown conversation's.
    virtual std::shared_ptr<extraction::ExtractionFill> shownFill() const;
    //! Whether the fill of the shown conversation shows its card.
    virtual bool showsCard(const std::shared_ptr<extraction::ExtractionFill>& fill) const = 0;
    //! What the view adds to the card each rebuild.
    virtual void rebuildMore() {}
    //! What the last rebuild read of the shown fill; empty without a card.
    const VarnelFillFacts& facts() const { return m_facts; }

private:
    void holdTicker(const std::shared_ptr<extraction::ExtractionFill>& fill);

    VarnelFillViewPorts m_ports;
    bool m_withMeta = false;
    std::function<void()> m_unfollow;
    std::shared_ptr<VarnelFillTicker> m_ticker;
    int m_tickerListener = 0;
    bool m_hasCard = false;
    QString m_title;
    QString m_percent;
    double m_progress = 0;
    bool m_done = false;
    bool m_refill = false;
    QString m_meta;
    QString m_status;
    QString m_collectionId;
    VarnelFillFacts m_facts;
};

//! \brief The fill under the assistant's turn: the card of the conversation's fill while it
//! runs and, once it ended, until the assistant has told how it went; and the line of the
//! conversation's requests waiting in the queue.
class VarnelFillProgressState : public VarnelFillCardState
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Given by the assistant host")
    Q_PROPERTY(QString waitingLine READ waitingLine NOTIFY changed)

public:
    explicit VarnelFillProgressState(VarnelFillViewPorts ports, QObject* parent = nullptr);

    const QString& waitingLine() const { return m_waitingLine; }

protected:
    QString shownConversation() const override;
    bool showsCard(const std::shared_ptr<extraction::ExtractionFill>& fill) const override;
    void rebuildMore() override;

private:
    QString m_waitingLine;
};

//! \brief The running fill at the top of a conversation's drafts view: the card with its
//! chats and messages line and the stop control, gone once the fill ended.
class VarnelFillPanelState : public VarnelFillCardState
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Given by the assistant host")
    //! The conversation of the drafts view the panel sits in.
    Q_PROPERTY(QString conversationId READ conversationId WRITE setConversationId NOTIFY changed)
    //! Asked to stop and not ended yet.
    Q_PROPERTY(bool stopping READ stopping NOTIFY changed)

public:
    explicit VarnelFillPanelState(VarnelFillViewPorts ports, QObject* parent = nullptr);

    const QString& conversationId() const { return m_conversationId; }
    void setConversationId(const QString& id);
    bool stopping() const { return m_stopping; }

    //! The user confirmed the stop: the shown fill stops, unless it ended meanwhile.
    Q_INVOKABLE void stop();

protected:
    QString shownConversation() const override { return m_conversationId; }
    bool showsCard(const std::shared_ptr<extraction::ExtractionFill>& fill) const override;
    void rebuildMore() override;

private:
    QString m_conversationId;
    bool m_stopping = false;
};

//! \brief A fill of another conversation, seen from this one: the pill in the header once
//! the conversation has messages and the card on its empty conversation, with the control
//! that takes a finished fill over into this conversation.
class VarnelFillElsewhereState : public VarnelFillCardState
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Given by the assistant host")
    //! The pill's ring turns without a value while under 1 % is known.
    Q_PROPERTY(bool spinning READ spinning NOTIFY changed)
    //! The ring's value once it shows one, never under 3 %.
    Q_PROPERTY(double ring READ ring NOTIFY changed)
    Q_PROPERTY(QString tooltip READ tooltip NOTIFY changed)
    //! The fill has finished and can be taken over here.
    Q_PROPERTY(bool canContinue READ canContinue NOTIFY changed)

public:
    explicit VarnelFillElsewhereState(VarnelFillViewPorts ports, QObject* parent = nullptr);

    bool spinning() const { return m_spinning; }
    double ring() const { return m_ring; }
    const QString& tooltip() const { return m_tooltip; }
    bool canContinue() const { return m_canContinue; }

    //! Takes the finished fill over into this conversation, which reports it from then on.
    Q_INVOKABLE bool continueFill();

protected:
    QString shownConversation() const override { return {}; }
    std::shared_ptr<extraction::ExtractionFill> shownFill() const override;
    bool showsCard(const std::shared_ptr<extraction::ExtractionFill>& fill) const override;
    void rebuildMore() override;

private:
    bool m_spinning = false;
    double m_ring = 0;
    QString m_tooltip;
    bool m_canContinue = false;
};

//! \brief The details of a fill of another conversation, opened from its pill or card: the
//! time left while it runs and what it came to once ended, its chats and messages line, a
//! chip per collection with its count, the note, and its stop, or the take-over once it
//! has finished. It follows the fill it was opened for while that is the current one.
class VarnelFillDetailsState : public VarnelFillCardState
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Given by the assistant host")
    Q_PROPERTY(QString heading READ heading NOTIFY changed)
    Q_PROPERTY(QString headline READ headline NOTIFY changed)
    //! "Orders · 12", one per collection of the fill, in order.
    Q_PROPERTY(QStringList chips READ chips NOTIFY changed)
    Q_PROPERTY(QString note READ note NOTIFY changed)
    //! Asked to stop and not ended yet.
    Q_PROPERTY(bool stopping READ stopping NOTIFY changed)
    //! The fill has finished and is still the one to take over here.
    Q_PROPERTY(bool canContinue READ canContinue NOTIFY changed)

public:
    //! Follows the fill seen from elsewhere as it is now.
    explicit VarnelFillDetailsState(VarnelFillViewPorts ports, QObject* parent = nullptr);

    const QString& heading() const { return m_heading; }
    const QString& headline() const { return m_headline; }
    const QStringList& chips() const { return m_chips; }
    const QString& note() const { return m_note; }
    bool stopping() const { return m_stopping; }
    bool canContinue() const { return m_canContinue; }

    //! Stops the fill at once, unless it has ended.
    Q_INVOKABLE void stop();
    //! Takes the finished fill over into this conversation.
    Q_INVOKABLE bool continueFill();

protected:
    QString shownConversation() const override { return {}; }
    std::shared_ptr<extraction::ExtractionFill> shownFill() const override;
    bool showsCard(const std::shared_ptr<extraction::ExtractionFill>&) const override { return true; }
    void rebuildMore() override;

private:
    std::weak_ptr<extraction::ExtractionFill> m_opened;
    QString m_heading;
    QString m_headline;
    QStringList m_chips;
    QString m_note;
    bool m_stopping = false;
    bool m_canContinue = false;
};

} // namespace pellum::assistant
