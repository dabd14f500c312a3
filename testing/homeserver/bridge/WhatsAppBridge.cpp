/*
 * Plays a WhatsApp bridge on the test homeserver: it links simulated phones to users and turns
 * their chats into Matrix rooms. A login runs as a LoginProcess until scan or enterPairingCode
 * completes it; linkCompleted then records the login, and importNext creates the rooms in batches
 * on the worker thread. m_work lets one room-making operation run at a time and is taken before
 * m_state, which guards users, logins and processes. Homeserver writes happen with m_state
 * released, because onEvent takes it inside such a write. Delayed work goes through schedule, and
 * save and load carry logins over a restart.
 */
#include "testing/homeserver/bridge/WhatsAppBridge.h"

#include "testing/homeserver/Homeserver.h"
#include "testing/homeserver/MatrixError.h"
#include "testing/homeserver/bridge/SolidPng.h"

#include <algorithm>
#include <fstream>
#include <iostream>

namespace pellum::homeserver::bridge {

using Json = nlohmann::ordered_json;

namespace {

//! A file the contact can send, from the stand-in's fixtures folder.
struct SentFile
{
    const char* kind;
    const char* msgtype;
    const char* mimeType;
    const char* fixture;
    //! A voice note's length in milliseconds; 0 for a document.
    int durationMs;
};

// phoneSays looks a kind up here by its first field. A new file kind needs only a row and its
// fixture. A duration above 0 also makes the message a voice note.
constexpr SentFile kSentFiles[] = {
    {"voice", "m.audio", "audio/ogg", "voice.ogg", 1000},
    {"m4a", "m.audio", "audio/mp4", "voice.m4a", 1000},
    {"pdf", "m.file", "application/pdf", "invoice.pdf", 0},
    {"pdf21", "m.file", "application/pdf", "catalogue.pdf", 0},
};

// Opened in binary mode so that the bytes arrive unchanged. A missing file becomes a 500 answer
// that names it, not an empty upload.
std::string fixtureBytes(const std::string& name)
{
    std::ifstream in(std::string(PELLUM_HOMESERVER_FIXTURES) + "/" + name, std::ios::binary);
    if (!in)
        throw MatrixError(500, "M_UNKNOWN", "The fixture " + name + " is missing");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const char* const kNetworkName = "WhatsApp";
const char* const kNetworkUrl = "https://www.whatsapp.com/";
const char* const kCommandPrefix = "!wa";

std::int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Must build the same id as generatePhone does for a direct chat. Otherwise userOf and phoneSays
// would miss rooms that the import created and open second ones.
std::string directChatId(const std::string& number)
{
    return digitsOf(number) + "@s.whatsapp.net";
}

// Shared by the login calls, so an unknown, replaced and expired login look the same to the
// client: a 404. Being noreturn, it lets callers use a pointer right after their null check.
[[noreturn]] void unknownLogin()
{
    throw MatrixError(404, "M_NOT_FOUND", "unknown login");
}

// The ids "qr" and "phone" are the strings that startLogin accepts.
Json loginFlows()
{
    return Json::array(
        {{{"name", "QR"}, {"description", "Scan a QR code to pair the bridge to your WhatsApp account"}, {"id", "qr"}},
         {{"name", "Pairing code"},
          {"description", "Input your phone number to get a pairing code, to pair the bridge to your WhatsApp account"},
          {"id", "phone"}}});
}

// The keys must stay in step with shapeFromJson, which reads them back from the state file.
Json shapeToJson(const PhoneShape& s)
{
    return {{"seed", s.seed}, {"contacts", s.contacts}, {"chats", s.chats}, {"messages", s.messagesPerChat},
            {"number", s.number}, {"odd_names", s.oddNames}};
}

// A missing key keeps the fallback's value. The caps bound the time and memory that generating a
// phone can take: a stored 9000 contacts is read as 5000.
PhoneShape shapeFromJson(const Json& j, const PhoneShape& fallback)
{
    PhoneShape s = fallback;
    s.seed = j.value("seed", s.seed);
    s.contacts = std::min<std::size_t>(j.value("contacts", s.contacts), 5000);
    s.chats = std::min<std::size_t>(j.value("chats", s.chats), 5000);
    s.messagesPerChat = std::min<std::size_t>(j.value("messages", s.messagesPerChat), 2000);
    s.number = j.value("number", s.number);
    s.oddNames = j.value("odd_names", s.oddNames);
    return s;
}

} // namespace

// One linked account of a user. The phone itself is not saved; it is generated again from shape,
// which is why both must change together.
struct WhatsAppBridge::Login
{
    // The digits of the number at first linking. It stays the same when the login is linked again,
    // even with a different number.
    std::string id;
    std::string name;
    std::string number;
    // "CONNECTED" is the one value the code acts on: any other text stops identifier lookups
    // through this login and its read receipts.
    std::string stateEvent = "CONNECTED";
    std::string error;
    std::string message;
    // In seconds, unlike the millisecond times of the message history.
    std::int64_t timestamp = 0;
    PhoneShape shape;
    Phone phone;
    // Empty until ensureSpace has made the room. createPortal then skips adding its room to a
    // space.
    std::string spaceRoom;
    //! Chat id to portal room id.
    std::map<std::string, std::string> portals;
    // True from linking until importNext finds no chat without a room. It is saved, so that start
    // can resume an import.
    bool importing = false;
};

// What the bridge knows of one Matrix user. At most one login attempt runs at a time: starting
// another replaces process.
struct WhatsAppBridge::User
{
    std::vector<Login> logins;
    std::unique_ptr<LoginProcess> process;
    //! The login a running process links again, when it was started for one.
    std::optional<std::string> relinking;
    // The phone for this user's next login. It also carries the final shape from scan and
    // enterPairingCode to linkCompleted.
    std::optional<PhoneShape> nextPhone;
    std::string managementRoom;
};

WhatsAppBridge::WhatsAppBridge(Homeserver& homeserver, BridgeSettings settings)
    : m_homeserver(homeserver), m_settings(std::move(settings))
{
}

// The worker, its tasks and the append listener all hold this pointer, so they must be gone before
// the members are destroyed.
WhatsAppBridge::~WhatsAppBridge()
{
    stop();
}

std::string WhatsAppBridge::botUserId() const
{
    return "@" + m_settings.botLocalpart + ":" + m_homeserver.serverName();
}

std::string WhatsAppBridge::puppetUserId(const std::string& number) const
{
    return "@whatsapp_" + digitsOf(number) + ":" + m_homeserver.serverName();
}

// The order matters: the saved logins are loaded before the listener and the worker are set up, so
// the first event and the first task already find the known rooms.
void WhatsAppBridge::start()
{
    {
        std::lock_guard lock(m_state);
        m_stopping = false;
    }
    m_homeserver.ensureUser(m_settings.botLocalpart, "WhatsApp bridge bot");
    // An icon from an earlier start of the same object is kept, so stopping and starting does not
    // upload it again.
    if (m_icon.empty())
        m_icon = m_homeserver.uploadMedia(botUserId(), "image/png", "whatsapp.png", solidPng(64, 64, 0x25, 0xd3, 0x66));
    load();
    m_homeserver.locked([this](Homeserver::Parts& p) {
        p.graph.setAppendListener([this](const StoredEvent& e) { onEvent(e); });
    });
    {
        std::lock_guard lock(m_tasksMutex);
        // A worker that is still running is kept; assigning over a joinable std::thread would end
        // the program.
        if (!m_worker.joinable())
            m_worker = std::thread([this] { run(); });
    }
    // Imports cut short by a restart carry on.
    std::vector<std::pair<std::string, std::string>> resume;
    {
        std::lock_guard lock(m_state);
        for (auto& [userId, user] : m_users)
            for (auto& login : user.logins)
                if (login.importing)
                    resume.emplace_back(userId, login.id);
    }
    // Scheduled after m_state is released. run locks m_tasksMutex first and m_state second, so
    // calling schedule with m_state held could deadlock.
    for (const auto& [userId, loginId] : resume)
        schedule(m_settings.importPace, [this, userId, loginId] { importNext(userId, loginId); });
}

// Raises the flag first, then wakes the long polls, which answer 503, and the worker, which leaves
// its loop. Calling it a second time does no harm, and the destructor relies on that.
void WhatsAppBridge::stop()
{
    {
        std::lock_guard lock(m_state);
        m_stopping = true;
    }
    m_changed.notify_all();
    {
        std::lock_guard lock(m_tasksMutex);
        m_tasks.clear();
    }
    m_tasksChanged.notify_all();
    // Joined with no lock held, since a task that is still finishing may need m_state or
    // m_tasksMutex. The listener goes last, when no task can run any more.
    if (m_worker.joinable())
        m_worker.join();
    m_homeserver.locked([](Homeserver::Parts& p) { p.graph.setAppendListener({}); });
}

// Runs the work on the worker thread, no earlier than the delay. It must not be called with
// m_state held. The work should capture ids and not pointers to logins, because a login may be
// gone by then.
void WhatsAppBridge::schedule(std::chrono::milliseconds delay, std::function<void()> work)
{
    {
        std::lock_guard lock(m_tasksMutex);
        m_tasks.emplace(std::chrono::steady_clock::now() + delay, std::move(work));
    }
    m_tasksChanged.notify_all();
}

void WhatsAppBridge::run()
{
    // Held through the checks and let go only while waiting or working, so a task added in between
    // cannot be missed.
    std::unique_lock lock(m_tasksMutex);
    for (;;) {
        {
            std::lock_guard state(m_state);
            if (m_stopping)
                return;
        }
        if (m_tasks.empty()) {
            // Waits last 200 ms at most, so an idle worker looks at m_stopping again at least that
            // often.
            m_tasksChanged.wait_for(lock, std::chrono::milliseconds(200));
            continue;
        }
        // Tasks are keyed by their due time, so the first one is the next to run. A newly added
        // task that is due earlier wakes the wait and is looked at on the next round.
        const auto due = m_tasks.begin()->first;
        if (std::chrono::steady_clock::now() < due) {
            m_tasksChanged.wait_until(lock, std::min(due, std::chrono::steady_clock::now() + std::chrono::milliseconds(200)));
            continue;
        }
        // The task is taken out of the queue before the lock is released. The lock must be free
        // during the work, because importNext calls schedule to queue its next batch.
        auto work = std::move(m_tasks.begin()->second);
        m_tasks.erase(m_tasks.begin());
        lock.unlock();
        try {
            // An exception that left the thread function would end the whole process, so a failed
            // task is logged and the next one runs.
            work();
        } catch (const std::exception& e) {
            std::cerr << "pellum-homeserver: bridge task failed: " << e.what() << std::endl;
        }
        lock.lock();
    }
}

// Creates an empty entry for a user not seen before. The caller holds m_state.
WhatsAppBridge::User& WhatsAppBridge::user(const std::string& userId)
{
    return m_users[userId];
}

// The result points into the logins vector, which linking and logging out change. It is good only
// while m_state stays held; code that releases the lock looks the login up again by id.
WhatsAppBridge::Login* WhatsAppBridge::findLogin(User& user, const std::string& loginId)
{
    for (auto& login : user.logins)
        if (login.id == loginId)
            return &login;
    return nullptr;
}

// ---- The provisioning API ------------------------------------------------------------

Json WhatsAppBridge::whoami(const std::string& userId)
{
    std::lock_guard lock(m_state);
    User& u = user(userId);
    Json logins = Json::array();
    for (const auto& login : u.logins) {
        // error and message appear in the answer only when they are set, and so do space_room and
        // management_room below. A client sees a missing key, not an empty text.
        Json state = {{"state_event", login.stateEvent}, {"timestamp", login.timestamp}};
        if (!login.error.empty())
            state["error"] = login.error;
        if (!login.message.empty())
            state["message"] = login.message;
        Json entry = {{"state", state},
                      {"id", login.id},
                      {"name", login.name},
                      {"profile", {{"phone", login.number}, {"name", login.phone.ownerName}}}};
        if (!login.spaceRoom.empty())
            entry["space_room"] = login.spaceRoom;
        logins.push_back(entry);
    }
    Json answer = {{"network",
                    {{"displayname", kNetworkName},
                     {"network_url", kNetworkUrl},
                     {"network_icon", m_icon},
                     {"network_id", "whatsapp"}}},
                   {"login_flows", loginFlows()},
                   {"homeserver", m_homeserver.serverName()},
                   {"bridge_bot", botUserId()},
                   {"command_prefix", kCommandPrefix}};
    if (!u.managementRoom.empty())
        answer["management_room"] = u.managementRoom;
    answer["logins"] = logins;
    return answer;
}

Json WhatsAppBridge::startLogin(const std::string& userId, const std::string& flowId,
                                const std::optional<std::string>& loginId)
{
    // The flow is settled before anything is created, so an unknown flow id leaves no room or
    // process behind.
    LoginProcess::Flow flow;
    if (flowId == "qr")
        flow = LoginProcess::Flow::qr;
    else if (flowId == "phone")
        flow = LoginProcess::Flow::phone;
    else
        throw MatrixError(404, "M_NOT_FOUND", "Unknown login flow " + flowId);

    std::lock_guard work(m_work);
    // Runs before m_state is taken, because it locks m_state itself and writes to the homeserver.
    ensureManagementRoom(userId);
    std::lock_guard lock(m_state);
    User& u = user(userId);
    if (loginId && !findLogin(u, *loginId))
        unknownLogin();
    // Linking again reuses the login's id. A new login gets a placeholder, since its number is not
    // known yet: with m_seed at 4, the id is "pending-5" and the process seed 6 * 7919 = 47514.
    const std::string processId = loginId ? *loginId : "pending-" + std::to_string(++m_seed);
    u.process = std::make_unique<LoginProcess>(processId, flow, Clock::now(), m_settings.timings, ++m_seed * 7919);
    u.relinking = loginId;
    // A long poll on the replaced process wakes, looks its login id up again and answers 404 when
    // that id is gone.
    m_changed.notify_all();
    return u.process->step();
}

Json WhatsAppBridge::submitUserInput(const std::string& userId, const std::string& loginId, const std::string& stepId,
                                     const Json& values)
{
    std::lock_guard lock(m_state);
    User& u = user(userId);
    if (!u.process || u.process->loginId() != loginId)
        unknownLogin();
    // Both must fit: the step the client answers has to be the current one, and it has to be the
    // step that asks for the number.
    if (u.process->stepId() != stepId || u.process->phase() != LoginProcess::Phase::askingNumber)
        throw MatrixError(400, "M_BAD_STATE", "This step does not take input now");
    // A body that is no object, or one without the key, gives null here and so ends in the same
    // error as a malformed number.
    const Json number = values.is_object() ? values.value("phone_number", Json()) : Json();
    if (!number.is_string() || !u.process->submitNumber(number.get<std::string>(), Clock::now()))
        throw MatrixError(400, "M_INVALID_PARAM", "Invalid phone number");
    // Taking the number moves the login to its next step, which a waiting call may be watching.
    m_changed.notify_all();
    return u.process->step();
}

// Long poll: it returns when the login has changed since the call began, or at once when the login
// is already complete. The calling thread itself drives the clock through advance, so a QR code is
// replaced while somebody waits for it.
Json WhatsAppBridge::displayAndWait(const std::string& userId, const std::string& loginId, const std::string& stepId)
{
    std::unique_lock lock(m_state);
    // Looks the process up afresh on each call. While the wait below has m_state released, the
    // process can be destroyed, so a pointer from before the wait must not be used after it.
    auto process = [&]() -> LoginProcess* {
        User& u = user(userId);
        return u.process && u.process->loginId() == loginId ? u.process.get() : nullptr;
    };
    LoginProcess* p = process();
    if (!p)
        unknownLogin();
    // A wait on the code that was just scanned still hears the completion.
    if (p->stepId() != stepId && p->phase() != LoginProcess::Phase::complete)
        throw MatrixError(400, "M_BAD_STATE", "This step is not the login's current step");
    // The step that asks for a number has nothing to wait for, and an expired login has no step
    // left to show.
    if (p->phase() != LoginProcess::Phase::showingQr && p->phase() != LoginProcess::Phase::showingCode
        && p->phase() != LoginProcess::Phase::complete)
        throw MatrixError(400, "M_BAD_STATE", "This step does not wait");
    // The generation at the start of the call. A change made by another thread shows as a
    // different value even if this thread slept through the notification's cause.
    const std::uint64_t seen = p->generation();
    while (p->phase() != LoginProcess::Phase::complete) {
        if (m_stopping)
            throw MatrixError(503, "M_UNKNOWN", "The bridge is shutting down");
        if (p->advance(Clock::now()) || p->generation() != seen)
            break;
        // Sleeps until the code on show runs out or somebody notifies. m_state is released
        // meanwhile, which lets scan and enterPairingCode in.
        m_changed.wait_until(lock, p->nextChange());
        p = process();
        // Logged out, or another login started meanwhile.
        if (!p)
            unknownLogin();
    }
    // Taken before the reset below, which destroys the process that p points to.
    const Json step = p->step();
    if (p->phase() == LoginProcess::Phase::expired || p->phase() == LoginProcess::Phase::complete) {
        const bool expired = p->phase() == LoginProcess::Phase::expired;
        // A finished process is delivered once: the completion step goes to this caller, and a
        // later wait on the same login gets a 404.
        user(userId).process.reset();
        if (expired)
            unknownLogin();
    }
    return step;
}

Json WhatsAppBridge::resolveIdentifier(const std::string& userId, const std::string& identifier)
{
    return userOf(userId, identifier, false);
}

Json WhatsAppBridge::createDirectMessage(const std::string& userId, const std::string& identifier)
{
    return userOf(userId, identifier, true);
}

// Serves both lookup and chat creation; without createRoom, a room id is returned only if the chat
// already has a room. m_work is held throughout, so two requests for one number cannot both create
// a room.
Json WhatsAppBridge::userOf(const std::string& userId, const std::string& identifier, bool createRoom)
{
    if (!isPhoneIdentifier(identifier))
        throw MatrixError(400, "M_INVALID_PARAM", "Invalid phone number");
    std::lock_guard work(m_work);
    std::string loginId;
    std::optional<PhoneContact> contact;
    std::string room;
    {
        std::lock_guard lock(m_state);
        User& u = user(userId);
        // The first connected login speaks for the user when there are several.
        const auto linked = std::find_if(u.logins.begin(), u.logins.end(),
                                         [](const Login& l) { return l.stateEvent == "CONNECTED"; });
        if (linked == u.logins.end())
            throw MatrixError(400, "M_UNKNOWN", "You're not logged in to WhatsApp");
        loginId = linked->id;
        // The user's own address book comes first, so the name saved there wins. The contact is
        // copied because it is used after m_state is released.
        if (const PhoneContact* c = linked->phone.contactByNumber(identifier))
            contact = *c;
        // Numbers of other phones on the network are on WhatsApp too.
        for (const auto& [otherId, other] : m_users)
            for (const auto& login : other.logins) {
                if (!contact && digitsOf(login.number) == digitsOf(identifier))
                    contact = PhoneContact{login.phone.ownerName, login.number, {}};
                if (!contact)
                    if (const PhoneContact* c = login.phone.contactByNumber(identifier))
                        contact = *c;
            }
        if (!contact)
            throw MatrixError(404, "M_NOT_FOUND", "The given phone number is not on WhatsApp");
        // The identifier may lack the plus sign; directChatId keeps only the digits, so both
        // spellings find the same room.
        const auto portal = linked->portals.find(directChatId(identifier));
        if (portal != linked->portals.end())
            room = portal->second;
    }
    const std::string puppet = ensurePuppet(*contact);
    if (room.empty() && createRoom) {
        // A chat opened from the client has no history on the phone, so it carries one member and
        // no messages.
        PhoneChat chat;
        chat.id = directChatId(contact->number);
        chat.name = contact->name;
        chat.members = {contact->number};
        room = createPortal(userId, loginId, chat, false);
    }
    Json answer = {{"id", digitsOf(contact->number)},
                   {"name", contact->name},
                   {"identifiers", Json::array({"tel:" + contact->number})},
                   {"mxid", puppet}};
    if (!room.empty())
        answer["dm_room_mxid"] = room;
    return answer;
}

// Forgets the login but leaves its rooms and their members as they are. An import in progress ends
// by itself when importNext no longer finds the login.
void WhatsAppBridge::logout(const std::string& userId, const std::string& loginId)
{
    std::string managementRoom;
    {
        std::lock_guard lock(m_state);
        User& u = user(userId);
        const auto it = std::find_if(u.logins.begin(), u.logins.end(), [&](const Login& l) { return l.id == loginId; });
        if (it == u.logins.end())
            unknownLogin();
        u.logins.erase(it);
        // Matches when the running process was started to link this very login again.
        if (u.process && u.process->loginId() == loginId)
            u.process.reset();
        managementRoom = u.managementRoom;
        // Wakes waitForImports too, which no longer has to wait for the removed login.
        m_changed.notify_all();
    }
    // Takes m_state itself, so it runs after the block above has released it.
    save();
    if (!managementRoom.empty())
        m_homeserver.send(botUserId(), managementRoom, "m.room.message",
                          {{"msgtype", "m.notice"}, {"body", "Logged out of " + loginId}});
}

// ---- The phone side ------------------------------------------------------------------

void WhatsAppBridge::preparePhone(const std::string& userId, const PhoneShape& shape)
{
    std::lock_guard lock(m_state);
    // An empty user id prepares the phone for whoever completes a login next.
    if (userId.empty())
        m_nextPhoneForAnyone = shape;
    else
        user(userId).nextPhone = shape;
}

// Lets a test leave out the user while just one fits. No fit gives a 404 and several give a 400,
// so it never picks one of them silently. The caller holds m_state.
std::string WhatsAppBridge::pickUser(bool withProcess)
{
    std::string found;
    for (const auto& [userId, u] : m_users) {
        const bool fits = withProcess ? u.process != nullptr : !u.logins.empty();
        if (!fits)
            continue;
        if (!found.empty())
            throw MatrixError(400, "M_INVALID_PARAM", "Several users fit; name one with user_id");
        found = userId;
    }
    if (found.empty())
        throw MatrixError(404, "M_NOT_FOUND", withProcess ? "No login is in progress" : "No phone is linked");
    return found;
}

//! The phone a completing login links: the one prepared for this user, else for anyone,
//! else a default phone of its own per user.
PhoneShape WhatsAppBridge::takePhoneShape(User& u)
{
    PhoneShape shape = u.nextPhone.value_or(m_nextPhoneForAnyone.value_or(m_settings.defaultPhone));
    // Without a prepared phone, the number of known users is added to the default seed: seed 1 and
    // three users give 4.
    if (!u.nextPhone && !m_nextPhoneForAnyone)
        shape.seed = m_settings.defaultPhone.seed + m_users.size();
    // A prepared phone serves one login, so the slots are emptied as soon as the shape is read.
    u.nextPhone.reset();
    m_nextPhoneForAnyone.reset();
    return shape;
}

std::string WhatsAppBridge::scan(const std::string& wanted)
{
    std::lock_guard work(m_work);
    std::string userId;
    std::string loginId;
    {
        std::lock_guard lock(m_state);
        userId = wanted.empty() ? pickUser(true) : wanted;
        User& u = user(userId);
        // Checked before takePhoneShape, so a scan at the wrong moment does not use up a prepared
        // phone.
        if (!u.process || u.process->phase() != LoginProcess::Phase::showingQr)
            throw MatrixError(400, "M_BAD_STATE", "No QR code is on show");
        PhoneShape shape = takePhoneShape(u);
        // Generates a phone just to learn its number, which a shape may leave open. The number is
        // then fixed in the shape, and linkCompleted generates the phone that is kept from that.
        shape.number = generatePhone(shape, nowMs()).number;
        u.process->scan(u.process->shownData(), shape.number);
        // Hands the final shape to linkCompleted, which takes it out again under the same lock.
        u.nextPhone = shape;
        loginId = linkCompleted(u);
    }
    // Called with m_state released, since it creates a room and saves. m_work is still held.
    return afterLinking(userId, loginId);
}

std::string WhatsAppBridge::enterPairingCode(const std::string& wanted, const std::string& code)
{
    std::lock_guard work(m_work);
    std::string userId;
    std::string loginId;
    {
        std::lock_guard lock(m_state);
        userId = wanted.empty() ? pickUser(true) : wanted;
        User& u = user(userId);
        if (!u.process || u.process->phase() != LoginProcess::Phase::showingCode)
            throw MatrixError(400, "M_BAD_STATE", "No pairing code is on show");
        // An empty code stands for the one on show. A wrong code throws before the prepared phone
        // is taken, so the attempt can be repeated.
        if (!u.process->enterCode(code.empty() ? u.process->shownData() : code))
            throw MatrixError(400, "M_INVALID_PARAM", "Wrong pairing code");
        PhoneShape shape = takePhoneShape(u);
        // In this flow the user has already typed the number, so it overrides the one in the
        // prepared shape.
        shape.number = u.process->phoneNumber();
        u.nextPhone = shape;
        loginId = linkCompleted(u);
    }
    return afterLinking(userId, loginId);
}

//! The process has just completed: the account is linked (or linked again) and waiting
//! long polls answer. The caller holds the state lock.
std::string WhatsAppBridge::linkCompleted(User& u)
{
    bool fresh = false;
    // nextPhone must be set here; scan and enterPairingCode both fill it just before the call.
    const PhoneShape shape = *u.nextPhone;
    u.nextPhone.reset();
    // Looks first for the login being linked again, then for one with the same number, and creates
    // one only if neither exists. Linking the same number twice therefore does not give two
    // logins.
    Login* login = u.relinking ? findLogin(u, *u.relinking) : nullptr;
    if (!login) {
        const std::string id = digitsOf(shape.number);
        login = findLogin(u, id);
        if (!login) {
            u.logins.emplace_back();
            login = &u.logins.back();
            login->id = id;
            fresh = true;
        }
    }
    login->number = "+" + digitsOf(shape.number);
    login->name = login->number;
    // With an unchanged seed the login keeps its phone and its chats. A different seed brings a
    // new phone, while rooms already made stay listed in portals.
    if (fresh || login->shape.seed != shape.seed) {
        login->shape = shape;
        login->phone = generatePhone(shape, nowMs());
    }
    login->stateEvent = "CONNECTED";
    login->error.clear();
    login->message.clear();
    login->timestamp = nowMs() / 1000;
    // Set in the same locked step that completes the login, so a test that scans and then calls
    // waitForImports cannot find the import not yet begun.
    login->importing = true;
    // The completion step names the real login id, which replaces the "pending-" one the client
    // has used so far.
    u.process->linked(login->id);
    u.relinking.reset();
    m_changed.notify_all();
    return login->id;
}

//! Then the account's space, the saved state, and its chats start to arrive.
std::string WhatsAppBridge::afterLinking(const std::string& userId, const std::string& loginId)
{
    // The space comes before the import, because createPortal reads its id to add each new room to
    // it.
    ensureSpace(userId, loginId);
    save();
    // Queued even without a delay, so the request that linked the phone returns before any chat is
    // imported.
    schedule(std::chrono::milliseconds(0), [this, userId, loginId] { importNext(userId, loginId); });
    return loginId;
}

// One batch of an import. Progress is not counted anywhere: a chat without an entry in portals is
// still to do, which is why an import can resume after a restart and skips chats that got a room
// in another way.
void WhatsAppBridge::importNext(const std::string& userId, const std::string& loginId)
{
    std::lock_guard work(m_work);
    std::vector<PhoneChat> batch;
    {
        std::lock_guard lock(m_state);
        Login* login = findLogin(user(userId), loginId);
        // When stopping, the importing flag stays set, and the next start takes the import up
        // again.
        if (!login || m_stopping)
            return;
        for (const auto& chat : login->phone.chats) {
            if (batch.size() >= m_settings.importBatch)
                break;
            if (!login->portals.count(chat.id))
                batch.push_back(chat);
        }
        // The end shows as an empty batch, one pass after the last room: 25 chats in batches of 10
        // take passes of 10, 10 and 5 and then this one.
        if (batch.empty()) {
            login->importing = false;
            m_changed.notify_all();
        }
    }
    if (batch.empty()) {
        save();
        return;
    }
    for (const auto& chat : batch)
        createPortal(userId, loginId, chat, true);
    // Saved after each batch, so a restart finds the rooms of finished batches and does not create
    // them twice.
    save();
    schedule(m_settings.importPace, [this, userId, loginId] { importNext(userId, loginId); });
}

// Sends a message as a contact of the user's first login. If the chat has no room yet, its room
// and history are created first, so the new message comes after the older ones.
Json WhatsAppBridge::phoneSays(const std::string& wanted, const std::string& contactName, const std::string& kind,
                               const std::string& text, std::int64_t writtenAtMs)
{
    Origin written;
    written.originTs = writtenAtMs;
    std::lock_guard work(m_work);
    std::string userId;
    std::string loginId;
    PhoneContact contact;
    std::string room;
    std::optional<PhoneChat> chat;
    bool unsaved = false;
    {
        std::lock_guard lock(m_state);
        userId = wanted.empty() ? pickUser(false) : wanted;
        User& u = user(userId);
        if (u.logins.empty())
            throw MatrixError(404, "M_NOT_FOUND", "No phone is linked");
        Login& login = u.logins.front();
        loginId = login.id;
        const bool number = isPhoneIdentifier(contactName);
        // A text that reads as a phone number is looked up as one, anything else as the beginning
        // of a name. Only a number may be missing from the address book.
        const PhoneContact* found = number ? login.phone.contactByNumber(contactName) : login.phone.contactByName(contactName);
        if (!found && !number)
            throw MatrixError(404, "M_NOT_FOUND", "No contact " + contactName + " on the phone");
        // A number the phone has not saved writes as itself: its chat is named by the number.
        const std::string e164 = "+" + digitsOf(contactName);
        unsaved = !found;
        contact = found ? *found : PhoneContact{e164, e164, {}};
        const std::string chatId = directChatId(contact.number);
        const auto portal = login.portals.find(chatId);
        if (portal != login.portals.end()) {
            room = portal->second;
        } else {
            // Copied out of the phone because createPortal runs after m_state is released. chat is
            // filled exactly when room is empty, which the dereference further down depends on.
            const PhoneChat* existing = login.phone.directChatWith(contact.number);
            chat = existing ? *existing : PhoneChat{chatId, false, contact.name, {contact.number}, {}};
        }
    }
    // Nobody named that number, so its puppet has no display name.
    if (unsaved)
        m_homeserver.setProfileField(ensurePuppet(contact), "displayname", nullptr);
    if (room.empty())
        room = createPortal(userId, loginId, *chat, true);
    const std::string puppet = ensurePuppet(contact);

    // The newest message of the room: of the user, of the contact, or of anyone.
    auto newest = [&](const std::string& sender) -> std::string {
        // Reactions and redacted messages are passed over, since the event found is to be
        // answered, edited or deleted.
        return m_homeserver.locked([&](Homeserver::Parts& p) -> std::string {
            for (const auto& e : p.store.roomEvents(room, 0, p.store.position(), 200, false)) {
                if (e.type != "m.room.message" || !e.redactedBecause.is_null())
                    continue;
                if (sender.empty() || e.sender == sender)
                    return e.eventId;
            }
            return {};
        });
    };
    std::string eventId;
    if (kind == "text" || kind.empty()) {
        eventId = m_homeserver.send(puppet, room, "m.room.message",
                                    {{"msgtype", "m.text"}, {"body", text.empty() ? "Hello" : text}}, std::nullopt, written);
    } else if (kind == "image") {
        const std::string png = solidPng(320, 240, 0x3b, 0x82, 0xf6);
        const std::string url = m_homeserver.uploadMedia(puppet, "image/png", "photo.png", png);
        eventId = m_homeserver.send(
            puppet, room, "m.room.message",
            {{"msgtype", "m.image"},
             {"body", text.empty() ? "photo.png" : text},
             {"url", url},
             {"info", {{"mimetype", "image/png"}, {"w", 320}, {"h", 240}, {"size", png.size()}}}}, std::nullopt, written);
    } else if (const auto sent = std::find_if(std::begin(kSentFiles), std::end(kSentFiles),
                                              [&kind](const SentFile& f) { return kind == f.kind; });
               sent != std::end(kSentFiles)) {
        const std::string bytes = fixtureBytes(sent->fixture);
        const std::string url = m_homeserver.uploadMedia(puppet, sent->mimeType, sent->fixture, bytes);
        Json info = {{"mimetype", sent->mimeType}, {"size", bytes.size()}};
        Json content = {{"msgtype", sent->msgtype},
                        {"body", text.empty() ? sent->fixture : text},
                        {"filename", sent->fixture},
                        {"url", url}};
        // A document has a duration of 0 and gets none of the voice fields.
        if (sent->durationMs > 0) {
            info["duration"] = sent->durationMs;
            // As the bridge marks a voice note recorded on the phone.
            content["org.matrix.msc3245.voice"] = Json::object();
            content["org.matrix.msc1767.audio"] = {{"duration", sent->durationMs}};
        }
        content["info"] = std::move(info);
        eventId = m_homeserver.send(puppet, room, "m.room.message", content, std::nullopt, written);
    } else if (kind == "reply" || kind == "reaction") {
        // A contact rather answers the user than itself: the user's newest message comes first,
        // and any other message serves if the user has written none.
        std::string target = newest(userId);
        if (target.empty())
            target = newest({});
        if (target.empty())
            throw MatrixError(400, "M_BAD_STATE", "Nothing to answer in that chat");
        if (kind == "reply")
            eventId = m_homeserver.send(puppet, room, "m.room.message",
                                        {{"msgtype", "m.text"},
                                         {"body", text.empty() ? "Yes!" : text},
                                         {"m.relates_to", {{"m.in_reply_to", {{"event_id", target}}}}}}, std::nullopt, written);
        else
            eventId = m_homeserver.send(
                puppet, room, "m.reaction",
                {{"m.relates_to", {{"rel_type", "m.annotation"}, {"event_id", target}, {"key", text.empty() ? "👍" : text}}}}, std::nullopt, written);
    } else if (kind == "edit" || kind == "delete") {
        // Looks at the contact's own messages alone, as a sender edits or deletes what it wrote
        // itself.
        const std::string target = newest(puppet);
        if (target.empty())
            throw MatrixError(400, "M_BAD_STATE", "The contact has sent nothing to change");
        // The new text travels in m.new_content, while the body with "* " in front is for clients
        // that do not know edits: "Hi" gives the body "* Hi".
        if (kind == "edit")
            eventId = m_homeserver.send(puppet, room, "m.room.message",
                                        {{"msgtype", "m.text"},
                                         {"body", "* " + text},
                                         {"m.new_content", {{"msgtype", "m.text"}, {"body", text}}},
                                         {"m.relates_to", {{"rel_type", "m.replace"}, {"event_id", target}}}}, std::nullopt, written);
        else
            eventId = m_homeserver.redact(puppet, room, target);
    } else {
        throw MatrixError(400, "M_INVALID_PARAM", "Unknown message kind " + kind);
    }
    return {{"room_id", room}, {"event_id", eventId}};
}

void WhatsAppBridge::setLoginState(const std::string& wanted, const std::string& loginId, const std::string& state,
                                   const std::string& error, const std::string& message)
{
    {
        std::lock_guard lock(m_state);
        const std::string userId = wanted.empty() ? pickUser(false) : wanted;
        User& u = user(userId);
        // An empty login id means the user's first login, and a user without logins gets the 404.
        Login* login = loginId.empty() ? (u.logins.empty() ? nullptr : &u.logins.front()) : findLogin(u, loginId);
        if (!login)
            unknownLogin();
        // Any text goes: a bridge may well report a state this client does not know.
        login->stateEvent = state;
        login->error = error;
        login->message = message;
        login->timestamp = nowMs() / 1000;
    }
    save();
}

// Takes m_state but not m_work, so it can answer while an import is creating rooms.
Json WhatsAppBridge::describe()
{
    std::lock_guard lock(m_state);
    Json users = Json::object();
    for (const auto& [userId, u] : m_users) {
        Json logins = Json::array();
        for (const auto& login : u.logins)
            logins.push_back({{"id", login.id},
                              {"number", login.number},
                              {"state", login.stateEvent},
                              {"chats", login.phone.chats.size()},
                              {"contacts", login.phone.contacts.size()},
                              {"portals", login.portals.size()},
                              {"importing", login.importing},
                              {"space_room", login.spaceRoom}});
        Json entry = {{"logins", logins}, {"management_room", u.managementRoom}};
        if (u.process) {
            entry["login_in_progress"] = u.process->step();
        }
        users[userId] = entry;
    }
    return {{"bridge_bot", botUserId()}, {"users", users}};
}

// Keys that are absent leave their setting alone. Both locks are needed: importNext reads
// importPace under m_work alone.
void WhatsAppBridge::tune(const Json& v)
{
    std::lock_guard work(m_work);
    std::lock_guard lock(m_state);
    auto ms = [&](const char* key, std::chrono::milliseconds& target) {
        // Limited to between 0 and one hour: 5000000 becomes 3600000.
        if (v.contains(key))
            target = std::chrono::milliseconds(std::clamp<std::int64_t>(v[key].get<std::int64_t>(), 0, 3600000));
    };
    // At least 1, because importNext takes an empty batch as the end of the import and would stop
    // before the first room.
    if (v.contains("import_batch"))
        m_settings.importBatch = std::clamp<std::size_t>(v["import_batch"].get<std::size_t>(), 1, 1000);
    ms("import_pace_ms", m_settings.importPace);
    ms("read_delay_ms", m_settings.readDelay);
    // A LoginProcess keeps its own copy of the timings, so the changes apply to logins started
    // afterwards.
    ms("qr_refresh_ms", m_settings.timings.qrRefresh);
    ms("pairing_code_life_ms", m_settings.timings.pairingCodeLife);
    if (v.contains("qr_codes"))
        m_settings.timings.qrCodes = std::clamp(v["qr_codes"].get<int>(), 1, 100);
}

// Returns false when the time runs out first, and true at once when no login is importing, which
// includes having no logins.
bool WhatsAppBridge::waitForImports(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_state);
    return m_changed.wait_for(lock, timeout, [this] {
        for (const auto& [userId, u] : m_users)
            for (const auto& login : u.logins)
                if (login.importing)
                    return false;
        return true;
    });
}

// ---- Rooms ---------------------------------------------------------------------------

void WhatsAppBridge::onEvent(const StoredEvent& e)
{
    // Runs inside the homeserver's write: only looks, and leaves the work to the worker.
    if (e.type != "m.room.message" && e.type != "m.sticker")
        return;
    std::vector<std::string> readers;
    {
        std::lock_guard lock(m_state);
        // Uses find and not user(), which would add an entry for each puppet or stranger that
        // sends a message. Messages of anyone but a known user end here.
        const auto u = m_users.find(e.sender);
        if (u == m_users.end())
            return;
        for (const auto& login : u->second.logins) {
            if (login.stateEvent != "CONNECTED")
                continue;
            // A room missing from portals gives no readers. createPortal records a room only after
            // sending its history, so old messages of the user are not answered with receipts.
            for (const auto& [chatId, roomId] : login.portals) {
                if (roomId != e.roomId)
                    continue;
                for (const auto& chat : login.phone.chats)
                    if (chat.id == chatId)
                        for (std::size_t i = 0; i < chat.members.size() && i < 3; ++i)
                            readers.push_back(puppetUserId(chat.members[i]));
                // A chat opened from the bridge is with one person: its id names them.
                if (readers.empty() && chatId.find("@s.whatsapp.net") != std::string::npos)
                    readers.push_back(puppetUserId(chatId.substr(0, chatId.find('@'))));
            }
        }
    }
    if (!readers.empty())
        readLater(e.roomId, e.eventId, readers);
}

// Everything is captured by value, because the work runs on the worker after the event has been
// handled. Failures are caught for each reader, so one does not keep the others from reading.
void WhatsAppBridge::readLater(const std::string& roomId, const std::string& eventId,
                               const std::vector<std::string>& readers)
{
    schedule(m_settings.readDelay, [this, roomId, eventId, readers] {
        for (const auto& reader : readers) {
            try {
                m_homeserver.readReceipt(reader, roomId, eventId);
            } catch (const std::exception& e) {
                std::cerr << "pellum-homeserver: bridge read receipt failed: " << e.what() << std::endl;
            }
        }
    });
}

// Safe to repeat for the same contact: the avatar is made only while the profile has none. It
// takes the homeserver's lock, so it is called without m_state.
std::string WhatsAppBridge::ensurePuppet(const PhoneContact& contact)
{
    const std::string localpart = "whatsapp_" + digitsOf(contact.number);
    const std::string puppet = m_homeserver.ensureUser(localpart, contact.name);
    const bool hasAvatar = m_homeserver.locked([&](Homeserver::Parts& p) {
        return p.store.profile(puppet).contains("avatar_url");
    });
    if (!hasAvatar && contact.avatarColour.size() == 7) {
        // Reads two hex digits at an offset past the "#": "#28a0dc" gives 40, 160 and 220 for
        // offsets 1, 3 and 5. The length check above keeps the offsets within the text.
        const auto channel = [&](std::size_t at) { return std::uint8_t(std::stoi(contact.avatarColour.substr(at, 2), nullptr, 16)); };
        const std::string url = m_homeserver.uploadMedia(puppet, "image/png", "avatar.png",
                                                         solidPng(96, 96, channel(1), channel(3), channel(5)));
        m_homeserver.setProfileField(puppet, "avatar_url", url);
    }
    return puppet;
}

// The check and the storing of the room are two separate locked steps. The caller holds m_work,
// which keeps a second login from creating another room in between.
std::string WhatsAppBridge::ensureManagementRoom(const std::string& userId)
{
    {
        std::lock_guard lock(m_state);
        if (!user(userId).managementRoom.empty())
            return user(userId).managementRoom;
    }
    const std::string bot = botUserId();
    const std::string room = m_homeserver.createRoom(
        bot, {{"preset", "private_chat"}, {"is_direct", true}, {"invite", Json::array({userId})}, {"name", "WhatsApp bridge bot"}});
    // The user is joined directly, with no invitation left to accept.
    m_homeserver.setMembership(userId, room, userId, "join");
    m_homeserver.send(bot, room, "m.room.message",
                      {{"msgtype", "m.notice"},
                       {"body", "Hello, I'm the WhatsApp bridge bot. Link your phone from the app's chat settings."}});
    {
        std::lock_guard lock(m_state);
        user(userId).managementRoom = room;
    }
    save();
    return room;
}

std::string WhatsAppBridge::ensureSpace(const std::string& userId, const std::string& loginId)
{
    {
        std::lock_guard lock(m_state);
        Login* login = findLogin(user(userId), loginId);
        // Gives the existing space back, or an empty id when the login is gone.
        if (!login || !login->spaceRoom.empty())
            return login ? login->spaceRoom : std::string();
    }
    const std::string room = m_homeserver.createRoom(botUserId(), {{"preset", "private_chat"},
                                                                    {"name", kNetworkName},
                                                                    {"creation_content", {{"type", "m.space"}}},
                                                                    {"invite", Json::array({userId})}});
    m_homeserver.setMembership(userId, room, userId, "join");
    std::lock_guard lock(m_state);
    // Looked up again, because logout does not take m_work and may have removed the login while
    // the room was being created.
    if (Login* login = findLogin(user(userId), loginId))
        login->spaceRoom = room;
    return room;
}

// Creates the room of a chat, or returns the one it has. The caller must hold m_work but not
// m_state. The steps are puppets, room, memberships, space, history and last the entry in portals.
std::string WhatsAppBridge::createPortal(const std::string& userId, const std::string& loginId, const PhoneChat& chat,
                                         bool withHistory)
{
    std::vector<PhoneContact> members;
    std::string space;
    {
        std::lock_guard lock(m_state);
        Login* login = findLogin(user(userId), loginId);
        if (!login)
            unknownLogin();
        const auto known = login->portals.find(chat.id);
        if (known != login->portals.end())
            return known->second;
        for (const auto& number : chat.members) {
            const PhoneContact* c = login->phone.contactByNumber(number);
            // A member who is not in the address book goes by the number.
            members.push_back(c ? *c : PhoneContact{number, number, {}});
        }
        space = login->spaceRoom;
    }
    std::vector<std::string> puppets;
    for (const auto& member : members)
        puppets.push_back(ensurePuppet(member));

    const std::string bot = botUserId();
    // The same content is sent under two event types, m.bridge and uk.half-shot.bridge, so clients
    // that look for either one recognise the room.
    const Json bridgeState = {
        {"bridgebot", bot},
        {"creator", bot},
        {"protocol", {{"id", "whatsapp"}, {"displayname", kNetworkName}, {"external_url", kNetworkUrl}, {"avatar_url", m_icon}}},
        {"channel", {{"id", chat.id}, {"displayname", chat.name}, {"fi.mau.receiver", loginId}}},
        {"com.beeper.room_type", chat.group ? "group" : "dm"}};
    const std::string stateKey = "whatsapp://whatsapp/" + chat.id;
    Json request = {{"preset", "private_chat"},
                    {"name", chat.name},
                    {"is_direct", !chat.group},
                    {"invite", Json::array({userId})},
                    {"initial_state",
                     Json::array({{{"type", "m.bridge"}, {"state_key", stateKey}, {"content", bridgeState}},
                                  {{"type", "uk.half-shot.bridge"}, {"state_key", stateKey}, {"content", bridgeState}}})}};
    // A direct chat shows the contact's picture as the room's own. The puppets exist by now, so
    // the profile can be read.
    if (!chat.group && !members.empty()) {
        const Json profile = m_homeserver.locked([&](Homeserver::Parts& p) { return p.store.profile(puppets.front()); });
        if (profile.contains("avatar_url"))
            request["initial_state"].push_back(
                {{"type", "m.room.avatar"}, {"state_key", ""}, {"content", {{"url", profile["avatar_url"]}}}});
    }
    const std::string room = m_homeserver.createRoom(bot, request);
    for (std::size_t i = 0; i < puppets.size(); ++i) {
        const Json profile = m_homeserver.locked([&](Homeserver::Parts& p) { return p.store.profile(puppets[i]); });
        Json extra = {{"com.beeper.bridge.identifiers", Json::array({"tel:" + members[i].number})}};
        if (profile.contains("displayname"))
            extra["displayname"] = profile["displayname"];
        if (profile.contains("avatar_url"))
            extra["avatar_url"] = profile["avatar_url"];
        // The bot invites first, because a private room admits only invited users. The join then
        // goes through the graph directly, since it carries extra fields in the membership event.
        m_homeserver.setMembership(bot, room, puppets[i], "invite");
        m_homeserver.locked([&](Homeserver::Parts& p) { p.graph.setMembership(puppets[i], room, puppets[i], "join", extra); });
    }
    // The user's own side joins at once, as a logged-in phone's chats do.
    m_homeserver.setMembership(userId, room, userId, "join");
    // In a space, the child room's id is the state key, so adding the same room again would
    // replace its entry and not double it.
    if (!space.empty())
        m_homeserver.send(bot, space, "m.space.child", {{"via", Json::array({m_homeserver.serverName()})}}, room);
    if (withHistory)
        sendHistory(userId, room, chat);
    std::lock_guard lock(m_state);
    // Recorded last, which keeps onEvent away from the history just sent. The login may have been
    // removed meanwhile; the room id is returned all the same.
    if (Login* login = findLogin(user(userId), loginId))
        login->portals[chat.id] = room;
    return room;
}

void WhatsAppBridge::sendHistory(const std::string& userId, const std::string& roomId, const PhoneChat& chat)
{
    // Event ids by position in the history. Each message adds exactly one entry, empty if it was
    // not sent, because the targets are indices into the same history.
    std::vector<std::string> ids;
    for (const auto& m : chat.history) {
        const std::string sender = m.from.empty() ? userId : puppetUserId(m.from);
        Origin origin;
        // Gives the event the time at which the message was written on the phone, not the time of
        // the import.
        origin.originTs = m.timestampMs;
        std::string type = "m.room.message";
        Json content;
        const std::string target = m.target < ids.size() ? ids[m.target] : std::string();
        switch (m.kind) {
        case PhoneMessage::Kind::text:
            content = {{"msgtype", "m.text"}, {"body", m.text}};
            break;
        case PhoneMessage::Kind::reply:
            content = {{"msgtype", "m.text"}, {"body", m.text}};
            // A reply whose target was not sent still goes out, as a plain text message.
            if (!target.empty())
                content["m.relates_to"] = {{"m.in_reply_to", {{"event_id", target}}}};
            break;
        case PhoneMessage::Kind::reaction:
            type = "m.reaction";
            content = {{"m.relates_to", {{"rel_type", "m.annotation"}, {"event_id", target}, {"key", m.text}}}};
            break;
        case PhoneMessage::Kind::image: {
            // The shade follows from the timestamp and lies between 40 and 219: second 1700000000
            // leaves 80 modulo 180, so red is 120 and blue 135.
            const std::uint8_t shade = std::uint8_t(40 + (m.timestampMs / 1000) % 180);
            const std::string png = solidPng(160, 120, shade, 0x80, std::uint8_t(255 - shade));
            const std::string url = m_homeserver.uploadMedia(sender, "image/png", m.text, png);
            content = {{"msgtype", "m.image"},
                       {"body", m.text},
                       {"url", url},
                       {"info", {{"mimetype", "image/png"}, {"w", 160}, {"h", 120}, {"size", png.size()}}}};
            break;
        }
        case PhoneMessage::Kind::location:
            content = {{"msgtype", "m.location"}, {"body", m.text}, {"geo_uri", "geo:52.5200,13.4050"}};
            break;
        }
        // A reaction without its target event would refer to nothing, so it is dropped and leaves
        // an empty entry.
        if (m.kind == PhoneMessage::Kind::reaction && target.empty()) {
            ids.emplace_back();
            continue;
        }
        try {
            ids.push_back(m_homeserver.send(sender, roomId, type, content, std::nullopt, origin));
        } catch (const std::exception& e) {
            std::cerr << "pellum-homeserver: bridge history message failed: " << e.what() << std::endl;
            // The failed message keeps its place, so later targets still line up.
            ids.emplace_back();
        }
    }
}

// ---- Kept state ----------------------------------------------------------------------

void WhatsAppBridge::save()
{
    if (m_settings.stateFile.empty())
        return;
    Json users = Json::object();
    {
        std::lock_guard lock(m_state);
        for (const auto& [userId, u] : m_users) {
            Json logins = Json::array();
            for (const auto& l : u.logins)
                logins.push_back({{"id", l.id},
                                  {"name", l.name},
                                  {"number", l.number},
                                  {"state_event", l.stateEvent},
                                  {"error", l.error},
                                  {"message", l.message},
                                  {"timestamp", l.timestamp},
                                  {"shape", shapeToJson(l.shape)},
                                  {"space_room", l.spaceRoom},
                                  {"portals", l.portals},
                                  {"importing", l.importing}});
            users[userId] = {{"management_room", u.managementRoom}, {"logins", logins}};
        }
    }
    // Written beside the real file and renamed over it once complete. If the writing fails, the
    // previous state file is still there unchanged.
    const auto temporary = m_settings.stateFile.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << Json{{"users", users}}.dump(1);
        // Flushed before the check, so that an error while writing the buffered rest, such as a
        // full disk, is noticed before the rename.
        out.flush();
        if (!out) {
            std::cerr << "pellum-homeserver: cannot write " << temporary << std::endl;
            return;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, m_settings.stateFile, error);
    if (error)
        std::cerr << "pellum-homeserver: cannot keep the bridge's state: " << error.message() << std::endl;
}

void WhatsAppBridge::load()
{
    if (m_settings.stateFile.empty() || !std::filesystem::exists(m_settings.stateFile))
        return;
    std::ifstream in(m_settings.stateFile);
    // With false as its last argument, parse reports bad JSON through a discarded value and not an
    // exception. That value is no object, so the check below covers it.
    const Json kept = Json::parse(in, nullptr, false);
    if (!kept.is_object() || !kept.value("users", Json()).is_object()) {
        std::cerr << "pellum-homeserver: the bridge's state file is unreadable; starting without it" << std::endl;
        return;
    }
    std::lock_guard lock(m_state);
    const Json& keptUsers = kept["users"];
    for (auto it = keptUsers.begin(); it != keptUsers.end(); ++it) {
        const Json& entry = it.value();
        User& u = m_users[it.key()];
        u.managementRoom = entry.value("management_room", std::string());
        const Json logins = entry.value("logins", Json::array());
        for (const auto& l : logins) {
            Login login;
            login.id = l.value("id", std::string());
            login.name = l.value("name", std::string());
            login.number = l.value("number", std::string());
            login.stateEvent = l.value("state_event", std::string("CONNECTED"));
            login.error = l.value("error", std::string());
            login.message = l.value("message", std::string());
            login.timestamp = l.value("timestamp", std::int64_t(0));
            login.shape = shapeFromJson(l.value("shape", Json::object()), m_settings.defaultPhone);
            // An equal shape gives equal chat ids, which is what ties the saved portals to the
            // chats of the new phone. Message times follow the current clock, but rooms that exist
            // are not filled again.
            login.phone = generatePhone(login.shape, nowMs());
            login.spaceRoom = l.value("space_room", std::string());
            const Json portals = l.value("portals", Json::object());
            for (auto it = portals.begin(); it != portals.end(); ++it)
                if (it.value().is_string())
                    login.portals[it.key()] = it.value().get<std::string>();
            login.importing = l.value("importing", false);
            // A login without an id could not be addressed by any call, so it is left out.
            if (!login.id.empty())
                u.logins.push_back(std::move(login));
        }
    }
}

} // namespace pellum::homeserver::bridge
