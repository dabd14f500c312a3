#pragma once

#include "core/async/Future.h"
#include "features/collection/layouts/PanelGeometry.h"
#include "features/collection/views/CollectionSidePanelState.h"
#include "services/collection/models/Record.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace pellum::collection {

class CollectionFeatureHost;
class CollectionScopeState;
class CollectionSettingsController;

//! \brief The collection screen's own state: which collection and record its route names,
//! whether the collection is known here, the open side panel (a record, optionally beside
//! or instead of its chats, or the settings) with its width, full-width and drag state,
//! and how much of the main area the panel covers.
//!
//! The route's collection is checked once the collection service runs; a collection or a
//! record that is not on this device yet is looked for once more after one sync while
//! online before the screen says it is unavailable. Route openings are numbered by the
//! open-request counter, so only the latest applies and a close cancels one under way.
//! While not embedded the location names the open record ("recordId") and loses the
//! "settings" query once it has opened the settings.
class CollectionScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("features/collection/state/CollectionFeatureHost.h")
    Q_MOC_INCLUDE("features/collection/state/CollectionScopeState.h")
    Q_MOC_INCLUDE("features/collection/settings/CollectionSettingsController.h")
    Q_PROPERTY(pellum::collection::CollectionFeatureHost* host READ host WRITE setHost NOTIFY hostChanged)
    Q_PROPERTY(pellum::collection::CollectionScopeState* scope READ scope WRITE setScope NOTIFY scopeChanged)
    Q_PROPERTY(bool embedded READ embedded WRITE setEmbedded NOTIFY embeddedChanged)
    Q_PROPERTY(bool mobileShell READ mobileShell WRITE setMobileShell NOTIFY geometryChanged)
    Q_PROPERTY(double availableWidth READ availableWidth WRITE setAvailableWidth NOTIFY geometryChanged)
    Q_PROPERTY(QString collectionId READ collectionId NOTIFY routeChanged)
    Q_PROPERTY(QString recordId READ recordId NOTIFY routeChanged)
    Q_PROPERTY(bool unreviewed READ unreviewed NOTIFY routeChanged)
    Q_PROPERTY(bool collectionKnown READ collectionKnown NOTIFY collectionKnownChanged)
    Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY collectionKnownChanged)
    Q_PROPERTY(Panel panel READ panel NOTIFY panelChanged)
    Q_PROPERTY(QString recordUid READ recordUid NOTIFY panelChanged)
    Q_PROPERTY(bool recordIsNew READ recordIsNew NOTIFY panelChanged)
    Q_PROPERTY(QString settingsStep READ settingsStep NOTIFY panelChanged)
    Q_PROPERTY(int openRequests READ openRequests NOTIFY panelChanged)
    Q_PROPERTY(double panelWidth READ panelWidth NOTIFY geometryChanged)
    Q_PROPERTY(bool fullWidth READ fullWidth NOTIFY geometryChanged)
    Q_PROPERTY(bool dualPane READ dualPane NOTIFY geometryChanged)
    Q_PROPERTY(bool chatsInstead READ chatsInstead NOTIFY geometryChanged)
    Q_PROPERTY(bool resizable READ resizable NOTIFY geometryChanged)
    Q_PROPERTY(double minimumWidth READ minimumWidth NOTIFY geometryChanged)
    Q_PROPERTY(double maximumWidth READ maximumWidth NOTIFY geometryChanged)
    Q_PROPERTY(double coveredWidth READ coveredWidth NOTIFY geometryChanged)
    Q_PROPERTY(double chatsWidth READ chatsWidth CONSTANT)
    Q_PROPERTY(bool dragging READ dragging NOTIFY geometryChanged)
    //! The panel's width as the side panel shares it: the record's or settings' width.
    Q_PROPERTY(pellum::collection::PanelWidth* sharedWidth READ sharedWidth CONSTANT)
    //! The open settings' history: each opening starts it anew, and a settings panel made
    //! again while they stay open (the narrow shell's sheet in place of the side panel, or
    //! back) goes on from it, with the unsaved edits its steps keep.
    Q_PROPERTY(pellum::collection::CollectionSettingsController* settingsController READ settingsController CONSTANT)
    Q_PROPERTY(int toggleDuration READ toggleDuration NOTIFY toggleDurationChanged)
    //! The narrow shell pushes the record as a page and the settings as a sheet.
    Q_PROPERTY(bool recordPageShown READ recordPageShown NOTIFY pagesChanged)
    Q_PROPERTY(bool settingsSheetShown READ settingsSheetShown NOTIFY pagesChanged)
    Q_PROPERTY(bool chatsSheetShown READ chatsSheetShown NOTIFY geometryChanged)

public:
    enum class Panel { None, Record, Settings };
    Q_ENUM(Panel)

    static constexpr int kToggleMs = 250;
    static constexpr const char* kDefaultSettingsStep = "settings";
    static constexpr const char* kAllFieldsStep = "allFields";

    explicit CollectionScreenState(QObject* parent = nullptr);
    ~CollectionScreenState() override;

    CollectionFeatureHost* host() const { return m_host; }
    void setHost(CollectionFeatureHost* host);
    CollectionScopeState* scope() const { return m_scope; }
    void setScope(CollectionScopeState* scope);
    bool embedded() const { return m_embedded; }
    void setEmbedded(bool embedded);
    bool mobileShell() const { return m_mobileShell; }
    void setMobileShell(bool mobile);
    double availableWidth() const { return m_available; }
    void setAvailableWidth(double width);

    QString collectionId() const { return m_collectionId; }
    QString recordId() const { return m_recordId; }
    bool unreviewed() const { return m_unreviewed; }
    bool collectionKnown() const;
    bool loadFailed() const { return m_loadFailed; }
    Panel panel() const { return m_panel; }
    QString recordUid() const { return m_record ? m_record->uid() : QString(); }
    const std::optional<Record>& record() const { return m_record; }
    bool recordIsNew() const { return m_recordIsNew; }
    QString settingsStep() const { return m_settingsStep; }
    int openRequests() const { return m_openRequests; }
    double panelWidth() const { return m_layout.width; }
    bool fullWidth() const { return m_layout.full; }
    bool dualPane() const { return m_layout.dual; }
    bool chatsInstead() const { return m_layout.chatsInstead; }
    bool resizable() const { return m_layout.resizable; }
    double minimumWidth() const { return m_layout.minimum; }
    double maximumWidth() const { return m_layout.maximum; }
    double coveredWidth() const;
    double chatsWidth() const { return PanelGeometry::kChatsWidth; }
    bool dragging() const { return m_dragging; }
    int toggleDuration() const { return m_toggleDuration; }
    bool recordPageShown() const { return m_mobileShell && m_panel == Panel::Record; }
    bool settingsSheetShown() const { return m_mobileShell && m_panel == Panel::Settings; }
    //! The record page holds the record view under the sheet of its chats: a record that
    //! opens with its chats (or had them asked for), while they are not shown instead.
    bool chatsSheetShown() const { return recordPageShown() && !m_layout.chatsInstead && chatsWanted(); }
    //! Chats wanted for the open record: the chats flag when set, else whether the record
    //! opens beside its chats.
    bool chatsWanted() const;

    //! The route's inputs. The first call opens the screen; later ones follow navigation
    //! within the collection route.
    Q_INVOKABLE void setRoute(const QString& collectionId, const QString& recordId, bool unreviewed, bool settings);
    //! Clears the load failure and checks the collection again.
    Q_INVOKABLE void retry();
    //! A tap on a row or card: shows the record and, when not embedded, names it in the
    //! location.
    Q_INVOKABLE void openRow(const QString& uid);
    //! Shows \a record in the record panel (nothing when it already shows it).
    void selectRecord(const Record& record, bool isNew = false);
    //! Review goes on from \a fromUid to \a toUid.
    Q_INVOKABLE void openNextDraft(const QString& fromUid, const QString& toUid);
    Q_INVOKABLE void openSettings(const QString& step = QString::fromLatin1(kDefaultSettingsStep));
    //! Closes any panel; with \a routeUpdate the location loses its record id.
    Q_INVOKABLE void closePanel(bool routeUpdate = true);
    Q_INVOKABLE void toggleRecordChats();
    Q_INVOKABLE void openRecordChats();
    Q_INVOKABLE void closeRecordChats();
    Q_INVOKABLE void toggleExpand();
    Q_INVOKABLE void beginDrag();
    //! One drag step of \a dx pixels from the panel's drawn width.
    Q_INVOKABLE void dragBy(double dx, bool rightToLeft = false);
    Q_INVOKABLE void endDrag();
    //! A width the side panel's own drag reached; undefined for full width.
    Q_INVOKABLE void dragTo(const QVariant& width);
    PanelWidth* sharedWidth() const { return m_sharedWidth; }
    CollectionSettingsController* settingsController() const { return m_settings; }
    //! The screen goes: nothing of it runs any more.
    Q_INVOKABLE void end();
    //! "/home/collections/<collection>?recordId=<uid>".
    static QString recordRoute(const QString& collection, const QString& uid);

    //! Makes sure the collection service runs and the collection is known, then opens
    //! what the route asks for.
    Future<void> checkCollectionAccess();
    //! Opens the record a route names (or the record of the user's AI change of that uid).
    Future<void> openInitialRecord(QString id);

signals:
    void hostChanged();
    void scopeChanged();
    void embeddedChanged();
    void routeChanged();
    void collectionKnownChanged();
    void panelChanged();
    void geometryChanged();
    void toggleDurationChanged();
    void pagesChanged();

private:
    //! The open record opens beside its chats (a draft with its source chats, say).
    bool opensWithChats() const;
    void syncCollection();
    Future<void> runCollectionSync();
    //! The collection sync; a failure is logged and answers false.
    Future<bool> trySync();
    Future<std::optional<Record>> lookUpRecord(QString uid);
    Future<std::optional<QString>> targetOfChange(QString uid);
    void openSettingsDefault();
    void resetPanelState();
    void animatePanelToggle();
    void setRecordChats(bool shown);
    //! Works the panel's layout out again and signals when anything of it changed.
    void relayout();
    //! Takes a drag's new width; none for full width.
    void applyDragged(std::optional<double> width);
    void setPanel(Panel panel);
    void navigate(const QString& location) const;
    void warn(const QString& key, const QString& actionKey = {}, std::function<void()> action = {}) const;
    QString text(const QString& key) const;
    QString collectionRoute() const;
    bool isConnected() const;

    QPointer<CollectionFeatureHost> m_host;
    QPointer<CollectionScopeState> m_scope;
    bool m_embedded = false;
    bool m_mobileShell = false;
    double m_available = 0;
    bool m_routed = false;
    bool m_ended = false;

    QString m_collectionId;
    QString m_recordId;
    bool m_unreviewed = false;
    bool m_openSettingsFlag = false;
    bool m_loadFailed = false;
    bool m_checked = false;

    Panel m_panel = Panel::None;
    std::optional<Record> m_record;
    bool m_recordIsNew = false;
    QString m_settingsStep;
    std::optional<double> m_customWidth;
    bool m_expanded = false;
    std::optional<bool> m_chatsFlag;
    int m_openRequests = 0;
    int m_toggleDuration = 0;
    int m_toggleGeneration = 0;
    bool m_dragging = false;
    PanelGeometry::Layout m_layout;
    PanelWidth* m_sharedWidth = nullptr;
    CollectionSettingsController* m_settings = nullptr;
};

} // namespace pellum::collection
