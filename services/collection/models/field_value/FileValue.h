#pragma once

#include "services/collection/models/FieldValue.h"
#include "services/files/models/RemoteFile.h"

#include <vector>

namespace pellum::files {
class AppFile;
}

namespace pellum::collection {

class FileSchemaField;
class Record;

//! \brief Stored files, with those taken out whose stored objects still have to be
//! deleted. The pending list is local only: it is never sent and never compared.
class FileValue final : public FieldValue
{
public:
    FileValue(Common common, std::vector<files::RemoteFile> files, std::vector<files::RemoteFile> pendingRemoval = {});

    const std::vector<files::RemoteFile>& files() const { return m_files; }
    const std::vector<files::RemoteFile>& pendingRemoval() const { return m_pendingRemoval; }

    //! {"field", "json": {"files": [backend form]}}.
    Json toRemoteJson(const CollectionEnvironment& environment) const override;
    //! field = ? alone: any row of the field.
    SqlCondition filterExpression() const override;
    Json toLlmValue(const CollectionEnvironment& environment) const override;
    QString display(const CollectionEnvironment& environment) const override;
    QString summary(const CollectionEnvironment& environment) const override;

    //! With a new, not yet uploaded file made from \a local for \a record after the
    //! existing ones; its object goes under the record's workspace, collection and uid.
    std::shared_ptr<const FileValue> add(const files::AppFile& local, const Record& record) const;
    //! Without every entry equal to \a file, which is added once to the pending list.
    std::shared_ptr<const FileValue> remove(const files::RemoteFile& file) const;
    //! The files that suit \a field (its kind, or any for other; only the first when it
    //! takes one file); the rest go to the pending list. The copy takes \a field.
    std::shared_ptr<const FileValue> fittedTo(const std::shared_ptr<const FileSchemaField>& field) const;
    //! Whether \a files suit \a field as they are.
    static bool fits(const FileSchemaField& field, const std::vector<files::RemoteFile>& files);

    //! The `json` column: {"files": [local form], "pendingRemoval": [backend form] when any}.
    Json storedJson() const;

protected:
    void writeColumns(database::ChangeSet& row, const CollectionEnvironment& environment) const override;
    bool sameData(const FieldValue& other) const override;
    std::size_t dataHash() const override;
    std::shared_ptr<FieldValue> withCommon(Common common) const override;

private:
    std::vector<files::RemoteFile> m_files;
    std::vector<files::RemoteFile> m_pendingRemoval;
};

} // namespace pellum::collection
