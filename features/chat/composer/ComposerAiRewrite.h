#pragma once

#include "services/analytics/models/AnalyticsTrack.h"
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtQml/QQmlParserStatus>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace pellum::async {
template<typename T>
class Future;
}

namespace pellum::dorvik {
class DorvikService;
}

namespace pellum::chatui {

class ComposerDrafting;

//! The composer's rewrite actions, in the pen menu's order.
enum class ComposerAiAction { compose, proofread, friendly, professional, shorten };
//! Where a rewrite stands: the compose instruction is typed, the draft is awaited, the
//! result is shown.
enum class AiPhase { instructing, loading, reviewing };

//! \brief The state of the composer's rewrite row: one action on one draft, from its
//! instruction (compose only) through the wait to the result, accepted or not.
//!
//! Its text is what the row shows: the typed instruction while instructing (and while
//! its draft is made), the draft while a fixed action waits, then the result. It serves as
//! the text controller of the instruction field (text, caret, updateField, fieldReplaced).
//! Every row sends exactly one "chat_draft_rewritten" report: the first of accepted,
//! dismissed, cancelled and failed; going away counts as a cancel. A result that comes
//! after the row was closed is dropped.
class ComposerAiRewrite : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString action READ actionName WRITE setActionName NOTIFY actionChanged)
    Q_PROPERTY(QString draft READ draft WRITE setDraft NOTIFY draftChanged)
    //! A ComposerContextSource (the chat window); none: no context is sent.
    Q_PROPERTY(QObject* contextSource READ contextSource WRITE setContextSource NOTIFY contextSourceChanged)
    Q_PROPERTY(QString phase READ phaseName NOTIFY phaseChanged)
    Q_PROPERTY(QString text READ text NOTIFY fieldReplaced)
    Q_PROPERTY(int caret READ caret NOTIFY fieldReplaced)

public:
    using Properties = analytics::AnalyticsProperties;

    using Track = analytics::AnalyticsTrack;

    //! What the program gives every row: a row that QML makes takes the ports its engine
    //! was given when QML begins making it; tests give scripted drafting.
    struct Ports
    {
        //! The drafting a run goes through; unset (or null): every run fails.
        std::function<std::shared_ptr<ComposerDrafting>()> drafting;
        //! Where the row's report goes; unset: it goes nowhere.
        Track track;

        //! The program's: drafting through the AI service \a service gives at each run
        //! (AiComposerDrafting; null fails the run), reports to \a track.
        static Ports program(std::function<dorvik::DorvikService*()> service, Track track);
    };

    //! One that QML makes, which takes its ports from its engine.
    explicit ComposerAiRewrite(QObject* parent = nullptr);
    explicit ComposerAiRewrite(Ports ports, QObject* parent = nullptr);
    //! Going away reports as a cancel, unless the row has reported already.
    ~ComposerAiRewrite() override;

    void classBegin() override;
    void componentComplete() override {}

    //! "compose", "proofread", "friendly", "professional", "shorten".
    static QString nameOf(ComposerAiAction action);
    Q_INVOKABLE static QStringList actionNames();
    //! The fixed instruction of \a action; empty for compose, whose instruction is typed.
    static QString instructionOf(ComposerAiAction action);
    //! \a instruction, two line breaks and \a draft; the draft alone without an instruction.
    static QString promptFor(const QString& instruction, const QString& draft);

    ComposerAiAction action() const { return m_action; }
    void setAction(ComposerAiAction action);
    QString actionName() const { return nameOf(m_action); }
    void setActionName(const QString& name);
    const QString& draft() const { return m_draft; }
    void setDraft(const QString& draft);
    QObject* contextSource() const { return m_contextSource; }
    void setContextSource(QObject* source);
    AiPhase phase() const { return m_phase; }
    QString phaseName() const;
    const QString& text() const { return m_text; }
    int caret() const { return m_caret; }
    bool errorDraft() const { return m_errorDraft; }

    //! Shows the row: compose waits for its instruction; the others show the draft and
    //! start their run on the next turn of the event loop.
    Q_INVOKABLE void start();
    //! While instructing: runs with \a instruction (empty: the draft alone is sent).
    Q_INVOKABLE void run(const QString& instruction);
    //! In review: reports "accepted" and hands the result on through accepted().
    Q_INVOKABLE void accept();
    //! Reports "dismissed" in review, else "cancelled", and asks to be closed.
    Q_INVOKABLE void cancel();
    //! The row goes away: reports as cancel() does and stops waiting for the draft.
    Q_INVOKABLE void leave();
    //! The instruction field's keys: Enter without Shift runs a non-blank instruction.
    Q_INVOKABLE bool handleKey(int key, int modifiers);
    //! The instruction field changed.
    Q_INVOKABLE void updateField(const QString& text, int selectionStart, int selectionEnd);

signals:
    void actionChanged();
    void draftChanged();
    void contextSourceChanged();
    void phaseChanged();
    //! The row set its text and caret.
    void fieldReplaced();
    void focusRequested();
    //! The user accepted \a text.
    void accepted(const QString& text);
    //! The row is done (cancelled or failed); the composer's text stays as it was.
    void closed();

private:
    void setPhase(AiPhase phase);
    void launch(const QString& typed);
    async::Future<void> draftAndShow(QString prompt);
    void report(const char* result, const std::string& errorType = {});
    void reportLeaving();
    qint64 elapsedMs() const;

    Ports m_ports;
    bool m_portsFromEngine = false;
    ComposerAiAction m_action = ComposerAiAction::proofread;
    QString m_draft;
    QPointer<QObject> m_contextSource;
    AiPhase m_phase = AiPhase::loading;
    QString m_text;
    int m_caret = 0;
    bool m_started = false;
    bool m_running = false;
    bool m_closed = false;
    bool m_reported = false;
    bool m_errorDraft = false;
    std::optional<qint64> m_waitMs;
    std::chrono::milliseconds m_runStart{0};
    std::stop_source m_stop;
};

} // namespace pellum::chatui
