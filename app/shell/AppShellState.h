#pragma once

#include "app/shell/ShellHost.h"
#include "app/shell/ShellPorts.h"
#include "app/shell/SidebarCollectionList.h"
#include "app/shell/SidebarMetrics.h"

#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <QtQml/QQmlEngine>

#include <array>
#include <optional>

namespace pellum::app {

class Router;

//! \brief What the desktop shell's pieces share: the current branch and location, the
//! sidebar's mode, width and hidden state, the assistant panel's width and switch, the
//! badge counts, and the reports of each opening of the assistant.
//!
//! One lives per shell (a new shell starts afresh); the assistant switch is its host's and
//! survives shells. The newest shell is the host's shell on screen. One that QML makes takes
//! its host from its engine when QML begins it (`ShellHost`).
class AppShellState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QObject* router READ router WRITE setRouter NOTIFY routerChanged)
    Q_PROPERTY(int branch READ branch NOTIFY changed)
    Q_PROPERTY(QString location READ location NOTIFY changed)
    Q_PROPERTY(QString path READ path NOTIFY changed)
    Q_PROPERTY(bool compact READ compact NOTIFY changed)
    Q_PROPERTY(double sidebarWidth READ sidebarWidth NOTIFY changed)
    Q_PROPERTY(double modeSidebarWidth READ modeSidebarWidth NOTIFY changed)
    Q_PROPERTY(double sidebarTrailingEdge READ sidebarTrailingEdge NOTIFY changed)
    Q_PROPERTY(double contentSidebarInset READ contentSidebarInset NOTIFY changed)
    Q_PROPERTY(bool sidebarHidden READ sidebarHidden NOTIFY changed)
    Q_PROPERTY(bool sidebarPeeking READ sidebarPeeking NOTIFY changed)
    Q_PROPERTY(bool isResizing READ isResizing NOTIFY changed)
    Q_PROPERTY(double aiPanelWidth READ aiPanelWidth NOTIFY changed)
    Q_PROPERTY(bool aiVisible READ aiVisible NOTIFY changed)
    Q_PROPERTY(bool aiOpen READ aiOpen NOTIFY changed)
    Q_PROPERTY(bool shouldShowAiSidebar READ shouldShowAiSidebar NOTIFY changed)
    Q_PROPERTY(bool aiDocked READ aiDocked NOTIFY changed)
    Q_PROPERTY(QString assistantContext READ assistantContext NOTIFY changed)
    Q_PROPERTY(int unreadChatsTotal READ unreadChatsTotal NOTIFY changed)
    Q_PROPERTY(int unreviewedTotal READ unreviewedTotal NOTIFY changed)
    Q_PROPERTY(int pendingInvites READ pendingInvites NOTIFY changed)
    Q_PROPERTY(QStringList collapsedGroups READ collapsedGroups NOTIFY changed)
    Q_PROPERTY(bool replyUnseen READ replyUnseen NOTIFY changed)
    Q_PROPERTY(bool appActive READ appActive NOTIFY changed)
    Q_PROPERTY(QString userFullName READ userFullName NOTIFY changed)
    Q_PROPERTY(QString workspaceName READ workspaceName NOTIFY changed)
    Q_PROPERTY(pellum::app::SidebarCollectionList* sidebarCollections READ sidebarCollections CONSTANT)

public:
    //! Upper-case, so QML can name them.
    enum Branch { Chats = 0, Assistant = 1, Collections = 2, Search = 3, Autopilot = 4 };
    Q_ENUM(Branch)
    static constexpr int kBranchCount = 5;

    //! For QML, which gives it its engine's host.
    explicit AppShellState(QObject* parent = nullptr);
    explicit AppShellState(ShellHost& host, QObject* parent = nullptr);
    ~AppShellState() override;

    void classBegin() override;
    void componentComplete() override {}

    //! The ports this shell runs on: its host's, none without a host.
    const ShellEnvironment& environment() const;
    //! The root location of each branch.
    static QString branchRoot(int branch);

    QObject* router() const;
    void setRouter(QObject* router);
    int branch() const { return m_branch; }
    QString location() const { return m_location; }
    QString path() const;
    bool compact() const { return m_mode == SidebarMode::compact; }
    double sidebarWidth() const { return m_sidebarWidth; }
    double modeSidebarWidth() const { return SidebarMetrics::modeWidth(m_mode, m_sidebarWidth); }
    double sidebarTrailingEdge() const;
    double contentSidebarInset() const { return m_sidebarHidden ? 0 : modeSidebarWidth(); }
    bool sidebarHidden() const { return m_sidebarHidden; }
    bool sidebarPeeking() const { return m_sidebarPeeking; }
    bool isResizing() const { return m_isResizing; }
    double aiPanelWidth() const { return m_aiPanelWidth; }
    bool aiVisible() const { return m_host && m_host->aiVisible(); }
    bool aiOpen() const;
    bool shouldShowAiSidebar() const;
    //! The assistant shows in the docked panel: it should show and no page shows it in a
    //! sheet of its own.
    bool aiDocked() const { return shouldShowAiSidebar() && m_aiSheets.isEmpty(); }
    //! The assistant's page context of the location: "chat", "collectionList",
    //! "collection", or empty where the page gives none.
    QString assistantContext() const;
    int unreadChatsTotal() const { return m_unreadChatsTotal; }
    //! The sum of the unreviewed counts over the workspace's collections.
    int unreviewedTotal() const { return m_unreviewedTotal; }
    int pendingInvites() const;
    bool replyUnseen() const { return m_replyUnseen; }
    QStringList collapsedGroups() const { return QStringList(m_collapsedGroups.begin(), m_collapsedGroups.end()); }
    bool appActive() const { return m_appActive; }
    QString userFullName() const;
    QString workspaceName() const;
    //! The children of the sidebar's collections group.
    SidebarCollectionList* sidebarCollections() const { return m_sidebarCollections; }

    //! Registers with the services and fetches the counts; called once the shell shows.
    Q_INVOKABLE void start();

    // Sidebar.
    Q_INVOKABLE void onResizeUpdate(double dx);
    Q_INVOKABLE void onResizeEnd();
    Q_INVOKABLE void snapSidebarMode(bool snapWidth);
    //! The header button: compact <-> expanded, restoring 185 when too narrow to expand.
    Q_INVOKABLE void toggleSidebarMode();
    Q_INVOKABLE void onSidebarPointerEnter();
    Q_INVOKABLE void onSidebarPointerExit(double windowX);
    Q_INVOKABLE void toggleSidebarVisibility();
    Q_INVOKABLE bool isGroupCollapsed(const QString& label) const { return m_collapsedGroups.contains(label); }
    Q_INVOKABLE void toggleGroup(const QString& label);

    // Assistant panel.
    Q_INVOKABLE void onAiResizeUpdate(double dx);
    Q_INVOKABLE void onAiResizeEnd();
    Q_INVOKABLE void toggleAi(const QString& from = {});
    //! A page's assistant sheet \a portal became \a active (the narrow shell shows its own
    //! page: the assistant, when shown, is its sheet) or stopped being so. While one is
    //! active the docked panel stays away, so it never slides in before the sheet. A
    //! portal destroyed counts as inactive.
    Q_INVOKABLE void setAiSheetPortal(QObject* portal, bool active);

    // Navigation.
    //! Goes to the branch's last location (its root the first time).
    Q_INVOKABLE void switchBranch(int branch, bool resetOnReselect = false);
    //! The sidebar's "Collections": the collections branch, then its list, so an open
    //! collection is left for the list.
    Q_INVOKABLE void openCollectionList();
    //! The sidebar's entry of the collection \a uid: notes the sidebar as where the
    //! opening comes from, then goes to the collection.
    Q_INVOKABLE void openCollection(const QString& uid);
    //! The settings window at \a section, with \a open ("create-workspace": the form for a
    //! new workspace) opened over it.
    Q_INVOKABLE void openSettings(const QString& section = {}, const QString& open = {});
    Q_INVOKABLE void openSearch();

    // Inputs from the services.
    Q_INVOKABLE void refreshUnread();
    Q_INVOKABLE void setApplicationActive(bool active);
    //! The assistant's running flag changed; a finished turn while closed marks a reply.
    Q_INVOKABLE void setAssistantRunning(bool running);

signals:
    void changed();
    void routerChanged();

private:
    void onRouterChanged();
    void updateChatVisible();
    void checkAiOpen(const QString& from);
    void onAiSwitchChanged();
    Future<void> refreshUnreadAsync();
    void useHost(ShellHost* host);
    //! Reads the collections and their counts again; answers whether anything shown changed.
    bool refreshCollections();

    QPointer<ShellHost> m_host;
    QPointer<Router> m_router;
    bool m_started = false;
    int m_branch = -1;
    QString m_location;
    std::array<QString, kBranchCount> m_branchLocations;
    SidebarMode m_mode = SidebarMode::expanded;
    double m_sidebarWidth = SidebarMetrics::kDefaultExpandedWidth;
    bool m_sidebarHidden = false;
    bool m_sidebarPeeking = false;
    bool m_isResizing = false;
    double m_aiPanelWidth = AiPanelMetrics::kInitialWidth;
    QSet<QString> m_collapsedGroups;
    int m_unreadChatsTotal = 0;
    //! Each unread refresh takes the next number; only the newest one's answer is kept.
    quint64 m_unreadRequest = 0;
    int m_unreviewedTotal = 0;
    SidebarCollectionList* m_sidebarCollections = nullptr;
    bool m_replyUnseen = false;
    std::optional<QDateTime> m_replyFinishedAt;
    bool m_wasAssistantRunning = false;
    bool m_lastAiOpen = false;
    std::optional<QString> m_pendingAiOpenSource;
    //! The active sheet portals.
    QSet<QObject*> m_aiSheets;
    bool m_appActive = true;
};

} // namespace pellum::app
