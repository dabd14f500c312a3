#pragma once

#include "app/localization/TextTable.h"
#include "core/lifecycle/Initializer.h"

#include <QtCore/QObject>
#include <QtCore/QVariant>

namespace pellum::app {

//! \brief Readies the text table before the first view; English is the only locale.
//!
//! The composition root builds the one of the program (`CompositionRoot::localization`);
//! what shows texts is given its table.
class LocalizationService : public lifecycle::Initializer
{
public:
    LocalizationService() : Initializer("LocalizationService") {}

    //! The table; empty (every key echoed) before initialisation. It stays the same object
    //! when initialisation fills it.
    const TextTable& table() const { return m_table; }

protected:
    Future<void> onInitialize() override;

private:
    TextTable m_table;
};

//! \brief The one lookup the views use: `appTexts.t(key)`, `appTexts.t(key, [a, b])`,
//! `appTexts.t(key, {name: v})`, and with a count, `appTexts.t(key, [], 3)` for plurals.
class TextLookup : public QObject
{
    Q_OBJECT

public:
    explicit TextLookup(const LocalizationService& service, QObject* parent = nullptr)
        : QObject(parent), m_service(service)
    {
    }

    Q_INVOKABLE QString t(const QString& key, const QVariant& args = {}, const QVariant& count = {}) const;

private:
    const LocalizationService& m_service;
};

//! The router's service in the registry: the router itself needs no start.
class RouterService : public lifecycle::Initializer
{
public:
    RouterService() : Initializer("RouterService") {}

protected:
    Future<void> onInitialize() override { return Future<void>::ready(); }
};

} // namespace pellum::app
