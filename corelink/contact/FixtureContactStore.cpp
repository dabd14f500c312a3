/*
 * Serves phone book contacts from a JSON file and loads it again when the file system reports a
 * change. Construction sets the watches and starts the first load. A load parses the file on a
 * worker, then renews the watches, replaces the stored contacts and calls the listener. Asking for
 * the contacts starts no load; it answers with what is stored at that moment.
 */
#include "corelink/contact/FixtureContactStore.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "core/errors/Errors.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QFileSystemWatcher>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

namespace pellum::corelink::contact {

namespace fixture_contact_store {

std::optional<std::string> textOf(const QJsonValue& value)
{
    // A missing key yields an undefined value, which is no string either, so it also counts as
    // absent.
    if (!value.isString())
        return std::nullopt;
    return value.toString().toStdString();
}

PhonebookPhone phoneOf(const QJsonValue& value)
{
    if (value.isString())
        return {value.toString().toStdString(), std::nullopt};
    // For a value that is no object this gives an empty object, so the conversion can come before
    // the check.
    const QJsonObject phone = value.toObject();
    if (!value.isObject() || !phone.value(QLatin1String("number")).isString())
        throw FormatError("a phone is neither a text nor an object with a \"number\"");
    return {phone.value(QLatin1String("number")).toString().toStdString(), textOf(phone.value(QLatin1String("normalized")))};
}

std::vector<DeviceContact> readFile(const QString& path)
{
    // Runs on a worker, so it works from its argument alone and reports failure by throwing.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FormatError("the phone book fixture cannot be opened: " + file.errorString().toStdString());
    return FixtureContactStore::parse(file.readAll());
}

} // namespace fixture_contact_store

using namespace fixture_contact_store;

FixtureContactStore::FixtureContactStore(QString path)
    : m_path(std::move(path)), m_context(std::make_unique<QObject>())
{
    // The context owns the watcher and is the receiver of both connections, so destroying it ends
    // the watching and the callbacks together.
    m_watcher = new QFileSystemWatcher(m_context.get());
    // The folder too: an editor that saves by replacing the file drops the file's watch.
    QObject::connect(m_watcher, &QFileSystemWatcher::fileChanged, m_context.get(), [this] { async::detach(reload(), "FixtureContactStore: reading"); });
    QObject::connect(m_watcher, &QFileSystemWatcher::directoryChanged, m_context.get(), [this] {
        // The folder also reports changes to other files. A load is needed here only while the
        // file itself is unwatched, as after it was replaced or before it exists; otherwise
        // fileChanged covers it.
        if (!m_watcher->files().contains(m_path))
            async::detach(reload(), "FixtureContactStore: reading");
    });
    watch();
    async::detach(reload(), "FixtureContactStore: reading");
}

FixtureContactStore::~FixtureContactStore() = default;

void FixtureContactStore::watch()
{
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!m_watcher->directories().contains(folder))
        m_watcher->addPath(folder);
    // A file that does not exist cannot be watched; the folder's watch then reports its
    // appearance. The checks for paths already watched let this method run after each load.
    if (!m_watcher->files().contains(m_path) && QFileInfo::exists(m_path))
        m_watcher->addPath(m_path);
}

Future<std::vector<DeviceContact>> FixtureContactStore::readAll()
{
    return Future<std::vector<DeviceContact>>::ready(m_contacts);
}

Future<void> FixtureContactStore::reload()
{
    std::optional<std::vector<DeviceContact>> read;
    try {
        // The path is copied into the lambda so that the worker does not touch this object, which
        // may be destroyed during the read.
        Future<std::vector<DeviceContact>> reading = async::runOnWorker([path = m_path] { return readFile(path); });
        read = co_await async::guarded(m_context.get(), std::move(reading));
    } catch (const async::OwnerGoneError&) {
        // With the owner gone, the members used below may no longer exist, so the coroutine must
        // leave here and not fall into the general handler, which carries on.
        throw;
    } catch (...) {
        qCWarning(lcCoreLinkContact).noquote()
            << logging::text("FixtureContactStore: the phone book fixture is unusable", std::current_exception());
    }
    // Done after failure as well: a replaced file has lost its watch, and a file that was unusable
    // may be corrected later.
    watch();
    // A failed load clears the earlier contacts, while a file holding an empty array counts as
    // readable with none. Both members are set before the listener runs, so it sees the new state.
    m_readable = read.has_value();
    m_contacts = read ? std::move(*read) : std::vector<DeviceContact>{};
    if (m_listener)
        m_listener();
}

std::vector<DeviceContact> FixtureContactStore::parse(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        throw FormatError("the phone book fixture is not JSON: " + error.errorString().toStdString());
    if (!document.isArray())
        throw FormatError("the phone book fixture is not an array of contacts");
    std::vector<DeviceContact> contacts;
    const QJsonArray items = document.array();
    contacts.reserve(static_cast<std::size_t>(items.size()));
    for (const QJsonValue& item : items) {
        // One malformed contact rejects the whole file, as the exception discards the contacts
        // gathered so far.
        if (!item.isObject())
            throw FormatError("a contact of the phone book fixture is not an object");
        const QJsonObject object = item.toObject();
        DeviceContact contact;
        contact.id = textOf(object.value(QLatin1String("id")));
        contact.displayName = textOf(object.value(QLatin1String("name")));
        // A missing or non-array value converts to an empty array, so phones and emails are
        // optional. A malformed phone throws, but an email that is not text is skipped.
        for (const QJsonValue& phone : object.value(QLatin1String("phones")).toArray())
            contact.phones.push_back(phoneOf(phone));
        for (const QJsonValue& email : object.value(QLatin1String("emails")).toArray())
            if (email.isString())
                contact.emails.push_back(email.toString().toStdString());
        contacts.push_back(std::move(contact));
    }
    return contacts;
}

} // namespace pellum::corelink::contact
