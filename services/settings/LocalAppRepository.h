#pragma once

#include "core/lifecycle/Reset.h"
#include "core/lifecycle/Wipe.h"
#include "services/database/kv/KeyValueRepository.h"
#include "services/settings/KvEnvironment.h"

#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>

namespace pellum::settings {

//! \brief The per-installation settings in app_datas, one cached field per key.
//!
//! Getters read the cache and never touch the database; setters change the cache at once
//! and write the row in the background through the write queue. The yes/no fields are
//! one-way flags: only emptying the table clears them. Use only after `initialize`:
//! earlier, every field access throws StateError. A wipe empties the table and retires
//! the instance, so the next use loads a fresh one.
//!
//! Built by its holder (SettingsStore), which keeps the current one.
class LocalAppRepository : public lifecycle::Wipe, public lifecycle::Reset, public database::KeyValueRepository
{
public:
    //! Called by `reset` with this instance: its holder lets it go.
    using Retire = std::function<void(const LocalAppRepository*)>;

    //! ArgumentError when a part of \a environment or \a retire is unset.
    LocalAppRepository(KvEnvironment environment, Retire retire);

    std::optional<QString> currentOrganisation();
    void setCurrentOrganisation(std::optional<QString> uid);
    std::optional<QString> preferredCountry();
    void setPreferredCountry(std::optional<QString> countryCode);
    bool aiTermsAccepted();
    void markAiTermsAccepted();
    std::optional<QString> analyticsAnonymousId();
    bool chatFirstRoomsReported();
    void markChatFirstRoomsReported();
    std::optional<QString> chatUsage();
    void setChatUsage(std::optional<QString> json);
    std::optional<QString> chatActivityReportedDay();
    void setChatActivityReportedDay(std::optional<QString> day);
    bool chatFirstOpenedReported();
    void markChatFirstOpenedReported();
    bool chatFirstMessageSentReported();
    void markChatFirstMessageSentReported();
    bool recordFirstSavedReported();
    void markRecordFirstSavedReported();
    std::optional<QString> collectionsReportedDay();
    void setCollectionsReportedDay(std::optional<QString> day);
    std::optional<QString> skippedUpdateVersion();
    void setSkippedUpdateVersion(std::optional<QString> version);
    std::optional<QString> chatImports();
    void setChatImports(std::optional<QString> json);

    //! Retires the instance; the holder's next use builds a new, uninitialised one.
    void reset() override;

protected:
    Future<void> onInitialize() override;
    Future<void> onWipe() override;
    std::vector<database::KvFieldBase*> fields() override;
    Future<std::shared_ptr<database::KeyValueDataAccess>> createKvDataAccess() override;

private:
    using TextField = std::unique_ptr<database::KvField<QString>>;
    using FlagField = std::unique_ptr<database::KvField<bool>>;
    bool flag(FlagField& field, const char* key);
    void mark(FlagField& field, const char* key);

    TextField m_currentOrganisation, m_preferredCountry;
    FlagField m_aiTermsAccepted;
    TextField m_analyticsAnonymousId;
    FlagField m_chatFirstRoomsReported;
    TextField m_chatUsage, m_chatActivityReportedDay;
    FlagField m_chatFirstOpenedReported, m_chatFirstMessageSentReported, m_recordFirstSavedReported;
    TextField m_collectionsReportedDay, m_skippedUpdateVersion, m_chatImports;
    KvEnvironment m_environment;
    Retire m_retire;
};

} // namespace pellum::settings
