#include "corelink/contact/PhonebookReader.h"

#include "core/errors/ErrorReporting.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"

#include <QtCore/QString>

namespace pellum::corelink::contact {

PhonebookContact PhonebookReader::toPhonebookContact(const DeviceContact& contact)
{
    PhonebookContact out;
    out.id = contact.id.value_or(std::string());
    if (contact.displayName) {
        auto trimmed = QString::fromStdString(*contact.displayName).trimmed().toStdString();
        if (!trimmed.empty())
            out.displayName = std::move(trimmed);
    }
    out.phones = contact.phones;
    out.emails = contact.emails;
    return out;
}

Future<std::optional<std::vector<PhonebookContact>>> PhonebookReader::pull()
{
    if (!m_store.isInitialized())
        co_return std::nullopt;
    std::vector<DeviceContact> device;
    std::exception_ptr failure;
    try {
        auto read = m_store.readAll();
        device = co_await read;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        qCCritical(lcCoreLinkContact).noquote() << logging::text("ContactService: phone book read failed", failure);
        ErrorReporting::captureException(failure);
        std::rethrow_exception(failure);
    }
    std::vector<PhonebookContact> contacts;
    contacts.reserve(device.size());
    for (const auto& contact : device)
        contacts.push_back(toPhonebookContact(contact));
    co_return contacts;
}

NativeCoreApi::PhonebookPuller PhonebookReader::puller()
{
    return [this] { return pull(); };
}

} // namespace pellum::corelink::contact
