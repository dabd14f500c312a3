#pragma once

#include "features/collection/banner/FillOfferBannerPorts.h"
#include "features/collection/create/CreateCollectionPorts.h"
#include "features/collection/field_editors/FieldEditorPorts.h"
#include "features/collection/layouts/CollectionBarsPorts.h"
#include "features/collection/layouts/CollectionScreenPorts.h"
#include "features/collection/list/CollectionListPorts.h"
#include "features/collection/settings/CollectionSettingsPorts.h"
#include "features/collection/state/CollectionScopePorts.h"
#include "features/collection/state/CollectionSyncPorts.h"
#include "features/collection/views/RecordChatsPorts.h"
#include "features/collection/views/RecordViewPorts.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace pellum::collection {

//! \brief The ports of every collection screen, given once by the program (app/bindings)
//! and handed by QML to each list, form, banner, open collection and table it makes (their
//! `host` property), or by C++ to their constructors. It also carries the requests to open
//! the create form, which the shell's dialog host answers.
class CollectionFeatureHost : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Given by the program")

public:
    struct Ports
    {
        CollectionListPorts list;
        CreateCollectionPorts create;
        FillOfferBannerPorts banner;
        //! The ports of each collection the screens open.
        CollectionScopePorts scope;
        //! The syncs behind the table's pull to refresh and a record's sync retry.
        CollectionSyncPorts syncs;
        //! The inline field editors' pickers, openers and look-ups.
        FieldEditorPorts fieldEditors;
        //! Storage, review controls, clipboard and links of the record view.
        RecordViewPorts recordView;
        //! The collection screen's navigation, messages and record lookups.
        CollectionScreenPorts screen;
        //! The chat reads, attach, member names and clipboard of the record chats panel.
        RecordChatsPorts recordChats;
        //! The collection screen's bars: review controls, questions, deletion.
        CollectionBarsPorts bars;
        //! The saves and the autopilot agent of the settings panel's pages.
        CollectionSettingsPorts settings;
        //! Required: whether the device is connected now.
        std::function<bool()> isConnected;
        //! Required: calls \a changed on every change of connectivity while \a context lives.
        std::function<void(QObject* context, std::function<void()> changed)> watchConnectivity;
        //! Required: a text of the screens with "{}" filled by \a arg.
        std::function<QString(QString key, QString arg)> text;
        //! Opens the global search on collections.
        std::function<void()> openSearch;
        //! Opens the assistant from \a source.
        std::function<void(QString source)> askAssistant;
    };

    explicit CollectionFeatureHost(Ports ports, QObject* parent = nullptr);

    const Ports& ports() const { return m_ports; }
    const CollectionListPorts& listPorts() const { return m_ports.list; }
    const CreateCollectionPorts& createPorts() const { return m_ports.create; }
    const FillOfferBannerPorts& bannerPorts() const { return m_ports.banner; }
    const CollectionScopePorts& scopePorts() const { return m_ports.scope; }
    const CollectionSyncPorts& syncPorts() const { return m_ports.syncs; }
    const FieldEditorPorts& fieldEditorPorts() const { return m_ports.fieldEditors; }
    const RecordViewPorts& recordViewPorts() const { return m_ports.recordView; }
    const CollectionScreenPorts& screenPorts() const { return m_ports.screen; }
    const RecordChatsPorts& recordChatsPorts() const { return m_ports.recordChats; }
    const CollectionBarsPorts& barsPorts() const { return m_ports.bars; }
    const CollectionSettingsPorts& settingsPorts() const { return m_ports.settings; }
    bool isConnected() const { return m_ports.isConnected(); }
    void watchConnectivity(QObject* context, std::function<void()> changed) const;
    //! Calls \a changed with the connectivity on every change while \a owner lives; the
    //! watch ends when the returned object (a child of \a owner) is deleted, as a view
    //! does when it is handed another host.
    QObject* followConnectivity(QObject* owner, std::function<void(bool connected)> changed) const;

    //! The pull to refresh of the records table and the gallery: offline, \a warn gets
    //! "collections.record_not_synced" and nothing syncs; online, the refresh syncs run.
    //! \a done is called when the gesture ends, unless \a owner is gone by then.
    void pullToRefresh(QObject* owner, const std::function<void(const QString&)>& warn,
                       std::function<void()> done) const;

    Q_INVOKABLE QString t(const QString& key, const QString& arg = {}) const;
    //! Asks the shell's dialog host to open the create form from \a entryPoint.
    Q_INVOKABLE void requestCreateForm(const QString& entryPoint);
    Q_INVOKABLE void openSearch();
    Q_INVOKABLE void askAssistant(const QString& source);

signals:
    void createFormRequested(const QString& entryPoint);

private:
    Ports m_ports;
};

//! The collection environment of \a host's screens (its field editors' one), or the empty
//! environment for a screen without a host.
std::shared_ptr<const CollectionEnvironment> environmentOf(const CollectionFeatureHost* host);

} // namespace pellum::collection
