#pragma once

#include "features/collection/banner/FillOfferBannerPorts.h"
#include "features/collection/create/CreateCollectionPorts.h"
#include "features/collection/list/CollectionListPorts.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace pellum::collection {

//! \brief The collection screens' ports, given once by the program (app/bindings) and
//! handed by QML to each list, form and banner it makes. It also carries the requests to
//! open the create form, which the shell's dialog host answers.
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
        //! A text of the table with "{}" filled by \a arg.
        std::function<QString(QString key, QString arg)> text;
        //! Opens the global search on collections.
        std::function<void()> openSearch;
        //! Opens the assistant from \a source.
        std::function<void(QString source)> askAssistant;
    };

    explicit CollectionFeatureHost(Ports ports, QObject* parent = nullptr);

    const CollectionListPorts& listPorts() const { return m_ports.list; }
    const CreateCollectionPorts& createPorts() const { return m_ports.create; }
    const FillOfferBannerPorts& bannerPorts() const { return m_ports.banner; }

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

} // namespace pellum::collection
