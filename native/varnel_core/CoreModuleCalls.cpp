// The crypto, contact and notify calls of the stand-in core.
#include "native/varnel_core/AttachmentCipher.h"
#include "native/varnel_core/Core.h"
#include "native/varnel_core/CoreWire.h"
#include "native/varnel_core/NotificationText.h"

namespace varnel {

namespace {

// Ids handled by the switch in runModuleCall, once m_crypto has passed on them.
enum : int32_t {
    kDecryptFile = 9,
    kEncryptAttachment = 10,
    kRegisterPuller = 26,
    kRenderNotification = 28,
    kSyncContacts = 42,
};

} // namespace

// m_crypto is asked first, so an id it answers never reaches the switch. An empty result means
// that neither knows the id, which is different from an error frame.
std::optional<std::vector<uint8_t>> Core::runModuleCall(const Call& call, Reader& r)
{
    if (auto frame = m_crypto.handle(call.id, r))
        return frame;
    switch (call.id) {
    case kEncryptAttachment:
        // The request is read inside the try, so a malformed one becomes an error frame just as a
        // failed encryption does.
        try {
            const auto encrypted = AttachmentCipher::encrypt(r.bytes());
            Writer w;
            w.bytes(encrypted.bytes);
            w.str(encrypted.fileJson);
            return valueFrame(w.data());
        } catch (const std::exception& e) {
            return errorFrame(e.what());
        }
    case kDecryptFile:
        try {
            // The paths are read into variables because C++ does not fix the order in which
            // arguments are evaluated; several reads within one call could swap them.
            auto encryptedPath = r.str();
            auto outputPath = r.str();
            AttachmentCipher::decryptFile(encryptedPath, outputPath, r.str());
            return valueFrame();
        } catch (const std::exception& e) {
            return errorFrame(e.what());
        }
    case kRegisterPuller:
        return m_contacts.registerPuller(r.i64());
    case kSyncContacts: {
        auto organisationUid = r.str();
        auto region = r.str();
        std::string ownUserId;
        workspace_contacts::BackendAccess backend;
        {
            // The account details are copied under the lock, so the sync below works on one
            // consistent set. Missing settings become empty strings.
            std::lock_guard lock(m_mutex);
            if (!m_started)
                return errorFrame("not_started: the core has not been started; call init first");
            ownUserId = m_ownUserId;
            backend = {m_backendUrl.value_or(""), m_anonKey.value_or(""), m_accessToken.value_or("")};
        }
        // Not under m_mutex: the program's callback runs while this waits for it.
        return m_contacts.sync(
            organisationUid, region,
            [this](const std::function<bool(sqlite3*, sqlite3*)>& body) { return inCoreTurn(body); }, ownUserId, backend);
    }
    case kRenderNotification: {
        auto eventId = r.str();
        const auto labels = PushLabels::read(r);
        // Taken only after the request has been read, then held while the text is made, because
        // that uses the shared database connection and the user id.
        std::lock_guard lock(m_mutex);
        return renderNotification(m_db.app, eventId, labels, m_ownUserId);
    }
    default:
        return std::nullopt;
    }
}

} // namespace varnel
