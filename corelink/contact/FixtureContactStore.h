#pragma once

#include "corelink/contact/PhonebookReader.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <vector>

class QFileSystemWatcher;

namespace pellum::corelink::contact {

//! \brief A device contact store over a JSON file, for desktops, which have no address
//! book of their own: development runs and tests point it at a fixture phone book.
//!
//! The file holds an array of contacts:
//! `[{"id": "c1", "name": "Anna", "phones": ["+49 30 1234567", {"number": "030 1234567",
//! "normalized": "+49301234567"}], "emails": ["anna@example.org"]}]`. It is read on a
//! worker at start and again whenever it changes on disk (also when an editor replaces
//! it); after each read the change listener is called. While the last read failed (no
//! file, or a text that does not parse as such an array) the store is not initialised, so
//! the phone book is unavailable rather than empty, and the failure is logged. UI thread
//! only.
class FixtureContactStore final : public DeviceContactStore
{
public:
    explicit FixtureContactStore(QString path);
    ~FixtureContactStore() override;

    bool isInitialized() const override { return m_readable; }
    //! The contacts of the last good read, in the file's order.
    Future<std::vector<DeviceContact>> readAll() override;

    //! Called after each read of the file, the first one included.
    void setChangeListener(std::function<void()> listener) { m_listener = std::move(listener); }
    //! Reads the file again; completes once the contacts are replaced (or the failure logged).
    Future<void> reload();

    //! The contacts of \a json; throws FormatError when it is not such an array.
    static std::vector<DeviceContact> parse(const QByteArray& json);

private:
    void watch();

    QString m_path;
    //! Owns the watcher and ends the reads under way when the store goes.
    std::unique_ptr<QObject> m_context;
    QFileSystemWatcher* m_watcher = nullptr;
    std::vector<DeviceContact> m_contacts;
    bool m_readable = false;
    std::function<void()> m_listener;
};

} // namespace pellum::corelink::contact
