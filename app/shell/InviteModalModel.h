#pragma once

#include "app/shell/ShellPorts.h"
#include "core/async/PendingAnswer.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtQml/QQmlEngine>

#include <functional>
#include <vector>

namespace pellum::app {

class Router;

//! \brief The invitation modal's walk through the pending invitations: one at a time,
//! join or decline, and after the last one the switch to the last joined workspace and
//! a restart at the splash.
//!
//! The list is fixed for the modal's life. `closed()` completes when the modal closes,
//! by the last answer or by a dismissal (`dismissed()` then tells which). When the
//! workspace being left still holds unsent records or decisions after its send, the
//! switch waits for answerUnsent; staying closes the modal where the user was.
class InviteModalModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the shell overlay")
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY changed)
    Q_PROPERTY(int count READ count CONSTANT)
    Q_PROPERTY(QString workspaceName READ workspaceName NOTIFY changed)
    Q_PROPERTY(QString inviterName READ inviterName NOTIFY changed)
    Q_PROPERTY(QString designation READ designation NOTIFY changed)
    Q_PROPERTY(bool answered READ answered NOTIFY changed)
    Q_PROPERTY(QString busyAction READ busyAction NOTIFY changed)
    Q_PROPERTY(bool open READ isOpen NOTIFY changed)
    //! While the switch to the joined workspace waits on the user: how many records and
    //! decisions of the workspace being left are still unsent; 0 otherwise.
    Q_PROPERTY(int unsentCount READ unsentCount NOTIFY unsentChanged)

public:
    //! Answers through the ports of \a environment, which it keeps.
    InviteModalModel(std::vector<InviteEntry> invites, Router* router, ShellEnvironment environment,
                     QObject* parent = nullptr);
    ~InviteModalModel() override;

    int currentIndex() const { return m_index; }
    int count() const { return int(m_invites.size()); }
    //! Empty while unknown.
    QString workspaceName() const { return m_workspaceName; }
    QString inviterName() const;
    QString designation() const;
    bool answered() const { return m_answered; }
    //! "accept" or "decline" while that answer is under way, else empty.
    QString busyAction() const { return m_busy; }
    bool isOpen() const { return m_open; }
    bool dismissed() const { return m_dismissed; }
    QString joinedWorkspaceUid() const { return m_joinedUid; }
    Future<void> closed() const { return m_closed.future(); }
    int unsentCount() const { return m_unsent.count(); }

    Q_INVOKABLE void accept();
    Q_INVOKABLE void decline();
    //! The user closed the modal without answering (barrier, Escape).
    Q_INVOKABLE void dismiss();
    //! The user's answer to the open question: \a leave switches anyway, else the modal
    //! closes and the workspace stays as it was.
    Q_INVOKABLE void answerUnsent(bool leave);
    //! Opens the question for \a unsent records and decisions; completes with the answer.
    Future<bool> askUnsent(int unsent);

    Future<void> acceptAsync();
    //! Sends one answer to the shown invitation while marked busy; a failure clears the mark
    //! and is reported while the modal is open. True when it went through and we still exist.
    Future<bool> answer(QString busy, std::function<Future<void>()> call, QString failureKey);
    Future<void> declineAsync();

signals:
    void changed();
    void unsentChanged();
    //! An answer failed: the text-table key of the message and the error's text.
    void failed(const QString& messageKey, const QString& detail);

private:
    const InviteEntry& shown() const { return m_invites[std::size_t(m_index)]; }
    void loadWorkspaceName();
    Future<void> fetchWorkspaceName(QString uid, int index);
    void useName(const QString& name);
    void advance();
    //! After a join or decline: shows the next invitation when there is one. True when
    //! this was the last one and the modal is still open, so the caller finishes the list.
    bool moveOnAfterAnswer();
    enum class SwitchOutcome { Switched, Stayed, Failed };
    //! Makes the joined workspace current (fetching it when it is not listed), asking
    //! first when the workspace left would keep changes unsent.
    Future<SwitchOutcome> makeCurrent(QString uid);
    void close(bool dismissed);
    void track(analytics::AnalyticsEvent event) const;
    const ShellEnvironment& env() const { return m_environment; }
    std::optional<WorkspaceEntry> listed(const QString& uid) const;

    std::vector<InviteEntry> m_invites;
    ShellEnvironment m_environment;
    QPointer<Router> m_router;
    int m_index = 0;
    QString m_workspaceName;
    QString m_joinedUid;
    bool m_answered = false;
    QString m_busy;
    bool m_open = true;
    bool m_dismissed = false;
    Completer<void> m_closed;
    //! Answered "stay" when the modal closes or goes away first.
    async::CountedQuestion m_unsent;
};

} // namespace pellum::app
