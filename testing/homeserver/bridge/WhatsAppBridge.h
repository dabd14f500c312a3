#pragma once

#include "testing/homeserver/bridge/LoginProcess.h"
#include "testing/homeserver/bridge/PhoneNetwork.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace pellum::homeserver {
class Homeserver;
struct StoredEvent;
}

namespace pellum::homeserver::bridge {

struct BridgeSettings
{
    std::string botLocalpart = "whatsappbot";
    LoginTimings timings;
    //! History import: portal rooms made per batch, and the pause between batches.
    std::size_t importBatch = 10;
    std::chrono::milliseconds importPace{1000};
    //! How long the phone takes to read a message the user sent.
    std::chrono::milliseconds readDelay{1500};
    //! The phone a login links when the test control named none.
    PhoneShape defaultPhone;
    //! Where logins and portal rooms are kept across restarts; empty keeps them in memory.
    std::filesystem::path stateFile;
};

//! \brief The WhatsApp bridge of the homeserver stand-in, with a simulated phone network
//! behind it. It answers the provisioning API (whoami, logins by QR code or pairing code,
//! identifiers, direct chats, logout) for each Matrix user, and, once a phone is linked,
//! brings its chats in as portal rooms: the bridge bot creates them with the bridge's
//! state, the phone's contacts join as puppet users, and the history arrives in batches.
//! Messages the user sends into a portal are read by the phone after a while.
//!
//! Bridge calls throw `MatrixError`s; the HTTP routes render them. The homeserver is only
//! called with no lock of the bridge held, so its event listener can take the bridge's.
class WhatsAppBridge
{
public:
    WhatsAppBridge(Homeserver& homeserver, BridgeSettings settings);
    ~WhatsAppBridge();
    WhatsAppBridge(const WhatsAppBridge&) = delete;
    WhatsAppBridge& operator=(const WhatsAppBridge&) = delete;

    //! Makes the bot, reads the kept state and starts the worker.
    void start();
    //! Ends waiting long polls and the worker.
    void stop();

    std::string botUserId() const;
    std::string puppetUserId(const std::string& number) const;

    // The provisioning API, for the Matrix user \a userId.
    nlohmann::ordered_json whoami(const std::string& userId);
    nlohmann::ordered_json startLogin(const std::string& userId, const std::string& flowId,
                                      const std::optional<std::string>& loginId);
    nlohmann::ordered_json submitUserInput(const std::string& userId, const std::string& loginId,
                                           const std::string& stepId, const nlohmann::ordered_json& values);
    //! Blocks until the step changes: a new code, completion, expiry or shutdown.
    nlohmann::ordered_json displayAndWait(const std::string& userId, const std::string& loginId,
                                          const std::string& stepId);
    nlohmann::ordered_json resolveIdentifier(const std::string& userId, const std::string& identifier);
    nlohmann::ordered_json createDirectMessage(const std::string& userId, const std::string& identifier);
    void logout(const std::string& userId, const std::string& loginId);

    // The phone side, for the test control. \a userId empty picks the only user with a login
    // in progress (scan, pair) or with a linked phone (say, state).
    //! The phone the next login of \a userId (any user when empty) links.
    void preparePhone(const std::string& userId, const PhoneShape& shape);
    //! Scans the QR code on show; answers the login id.
    std::string scan(const std::string& userId);
    //! Enters the pairing code on show on the phone; answers the login id.
    std::string enterPairingCode(const std::string& userId, const std::string& code);
    //! A message from a contact (a name prefix or a number; a number the phone has not
    //! saved writes from a chat of its own, named by the number, its puppet without a
    //! display name): "text", "image", "reply",
    //! "reaction", "edit" or "delete". \a writtenAtMs (milliseconds, 0 for now) is when the
    //! contact's phone wrote it: a phone that was offline delivers what it wrote with that
    //! time, which the bridge gives the event. Answers {room_id, event_id}.
    nlohmann::ordered_json phoneSays(const std::string& userId, const std::string& contact, const std::string& kind,
                                     const std::string& text, std::int64_t writtenAtMs = 0);
    void setLoginState(const std::string& userId, const std::string& loginId, const std::string& state,
                       const std::string& error, const std::string& message);
    //! Logins, portal counts and imports of every user.
    nlohmann::ordered_json describe();
    //! Changes the pace of imports, reads and login codes.
    void tune(const nlohmann::ordered_json& values);

    //! Blocks until no import is running (tests).
    bool waitForImports(std::chrono::milliseconds timeout);

private:
    struct Login;
    struct User;
    struct Task;

    void onEvent(const StoredEvent& event);
    void run();
    void schedule(std::chrono::milliseconds delay, std::function<void()> work);

    User& user(const std::string& userId);
    Login* findLogin(User& user, const std::string& loginId);
    std::string pickUser(bool withProcess);
    PhoneShape takePhoneShape(User& user);
    //! Links the account of the login process that has just completed, in the same hold
    //! of the state lock as its completion, so that no waiting poll reads (and ends) the
    //! process in between. Answers the linked login's id.
    std::string linkCompleted(User& user);
    //! The rest of a completion, outside the state lock: the space, saving, the import.
    std::string afterLinking(const std::string& userId, const std::string& loginId);
    void importNext(const std::string& userId, const std::string& loginId);
    std::string ensurePuppet(const PhoneContact& contact);
    std::string ensureManagementRoom(const std::string& userId);
    std::string ensureSpace(const std::string& userId, const std::string& loginId);
    std::string createPortal(const std::string& userId, const std::string& loginId, const PhoneChat& chat,
                             bool withHistory);
    void sendHistory(const std::string& userId, const std::string& roomId, const PhoneChat& chat);
    nlohmann::ordered_json userOf(const std::string& userId, const std::string& identifier, bool createRoom);
    void readLater(const std::string& roomId, const std::string& eventId, const std::vector<std::string>& readers);
    void save();
    void load();

    Homeserver& m_homeserver;
    BridgeSettings m_settings;
    std::string m_icon;
    //! Serialises the operations that call the homeserver, so that two of them never
    //! make the same room twice. Taken before the homeserver's lock, never inside it.
    std::recursive_mutex m_work;
    //! The bridge's data; never held while the homeserver is called.
    std::mutex m_state;
    std::condition_variable m_changed;
    std::map<std::string, User> m_users;
    std::optional<PhoneShape> m_nextPhoneForAnyone;
    std::uint64_t m_seed = 0x5eed;
    bool m_stopping = false;

    std::mutex m_tasksMutex;
    std::condition_variable m_tasksChanged;
    std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> m_tasks;
    std::thread m_worker;
};

} // namespace pellum::homeserver::bridge
