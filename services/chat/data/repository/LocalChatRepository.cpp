/*
 * Opens the chat databases, loads the sign-in settings into memory and builds the data access
 * objects the rest of the chat code works through. Settings live in the matrix database and the
 * secret store, while rooms, events, members and bridges use the app database. Getters answer from
 * memory; a setter changes memory and queues its write behind the previous one, so the stored
 * state follows in call order. Initialisation must finish before the data accesses or setters are
 * used. A wipe first lets the queued writes end, then empties the stores and the memory, and
 * finally retires the instance.
 */
#include "services/chat/data/repository/LocalChatRepository.h"

#include "core/async/Async.h"
#include "core/errors/Errors.h"
#include "services/chat/data/tables/ChatEventDataAccess.h"
#include "services/chat/data/tables/ChatGapInfoDataAccess.h"
#include "services/chat/data/tables/ChatMemberListDataAccess.h"
#include "services/chat/data/tables/ChatReactionDataAccess.h"
#include "services/chat/data/tables/ChatRoomDataAccess.h"
#include "services/chat/data/tables/ChatRoomMemberDataAccess.h"
#include "services/chat/data/tables/ChatBridgeDataAccess.h"
#include "services/chat/data/tables/ChatEventWriteDataAccess.h"
#include "services/chat/data/tables/ChatRoomWriteDataAccess.h"
#include "services/chat/data/tables/ChatSecretStore.h"
#include "services/chat/data/tables/ChatSettingsDataAccess.h"
#include "services/chat/data/tables/ChatStoreWipe.h"
#include "services/chat/data/tables/RoomSearchDataAccess.h"

namespace pellum::chat {

namespace {

// These names are the keys the settings are stored under. Renaming one would make the value
// already saved under the old name unreadable.
constexpr const char* kUserId = "user_id";
constexpr const char* kDeviceId = "device_id";
constexpr const char* kCurve25519 = "curve25519";
constexpr const char* kEd25519 = "ed25519";
constexpr const char* kNeedsConfirmation = "recovery_key_needs_confirmation";

//! Runs \a write once \a previous has ended, whatever its outcome.
Future<void> after(Future<void> previous, std::function<Future<void>()> write)
{
    // The earlier write's error is dropped here so that it cannot cancel this one; without the
    // catch, one failed write would fail every write queued after it.
    try {
        co_await previous;
    } catch (...) {
    }
    Future<void> mine = write();
    co_await mine;
}

} // namespace

// Owns the data accesses as one block on the heap, so its address stays the same when ownership
// moves. Members are destroyed in reverse order, so memberLists, which is built on members, goes
// first.
struct LocalChatRepository::Stores
{
    std::unique_ptr<ChatSettingsDataAccess> settings;
    std::unique_ptr<ChatBridgeDataAccess> bridges;
    std::unique_ptr<ChatGapInfoDataAccess> gapInfo;
    std::unique_ptr<ChatRoomMemberDataAccess> members;
    std::unique_ptr<ChatEventDataAccess> events;
    std::unique_ptr<ChatReactionDataAccess> reactions;
    std::unique_ptr<ChatRoomDataAccess> rooms;
    std::unique_ptr<RoomSearchDataAccess> roomSearch;
    std::unique_ptr<ChatMemberListDataAccess> memberLists;
    std::unique_ptr<ChatEventWriteDataAccess> eventWrites;
    std::unique_ptr<ChatRoomWriteDataAccess> roomWrites;
};

LocalChatRepository::LocalChatRepository(Dependencies dependencies)
    : lifecycle::Wipe("LocalChatRepository"), m_deps(std::move(dependencies))
{
}

// Defined here because Stores is complete only in this file, and destroying the unique_ptr to it
// needs the full type.
LocalChatRepository::~LocalChatRepository() = default;

void LocalChatRepository::reset()
{
    if (m_deps.retire)
        m_deps.retire(this);
}

Future<void> LocalChatRepository::onInitialize()
{
    // The files must be open before the two connection lookups below are used.
    if (m_deps.openDatabases) {
        Future<void> opened = m_deps.openDatabases();
        co_await opened;
    }
    if (!m_deps.app || !m_deps.matrix || !m_deps.turn || !m_deps.secrets)
        throw StateError("LocalChatRepository has no databases to work on");
    m_app = m_deps.app();
    m_matrix = m_deps.matrix();
    // Built in a local and handed to the member only at the end. If a step in between throws,
    // stores() keeps refusing access instead of exposing a half-built set.
    auto stores = std::make_unique<Stores>();
    stores->settings = std::make_unique<ChatSettingsDataAccess>(*m_matrix, *m_deps.turn, *m_deps.secrets);

    // Rows that builds before the secret store left in the table move out first, so the
    // loads below see them where they now live.
    Future<int> migrated = stores->settings->migrateSecrets();
    co_await migrated;
    ChatSettingsDataAccess& settings = *stores->settings;
    // All seven reads are requested before the first is awaited. Their results then fill the
    // fields that the getters answer from.
    Future<std::optional<QString>> token = settings.secret(ChatSettingsDataAccess::kAccessToken);
    Future<std::optional<QString>> user = settings.text(kUserId);
    Future<std::optional<QString>> device = settings.text(kDeviceId);
    Future<std::optional<QString>> curve = settings.text(kCurve25519);
    Future<std::optional<QString>> ed = settings.text(kEd25519);
    Future<std::optional<QString>> recovery = settings.secret(ChatSettingsDataAccess::kRecoveryKey);
    Future<std::optional<bool>> confirm = settings.flag(kNeedsConfirmation);
    m_accessToken = co_await token;
    m_userId = co_await user;
    m_deviceId = co_await device;
    m_curve25519 = co_await curve;
    m_ed25519 = co_await ed;
    m_recoveryKey = co_await recovery;
    m_recoveryKeyNeedsConfirmation = co_await confirm;

    database::Connection& app = *m_app;
    // A raw pointer for the lookups below. It stays valid when the unique_ptr is moved into the
    // member, since the object itself does not move.
    Stores* s = stores.get();
    stores->bridges = std::make_unique<ChatBridgeDataAccess>(app, *m_deps.turn);
    stores->eventWrites = std::make_unique<ChatEventWriteDataAccess>(app, *m_deps.turn);
    stores->roomWrites = std::make_unique<ChatRoomWriteDataAccess>(app, *m_deps.turn);
    stores->gapInfo = std::make_unique<ChatGapInfoDataAccess>(app);
    // Without a workspace callback the uid is always empty, the same answer as for no current
    // workspace.
    auto workspace = m_deps.workspaceUid ? m_deps.workspaceUid : [] { return QString(); };
    stores->members = std::make_unique<ChatRoomMemberDataAccess>(app, workspace);
    stores->events = std::make_unique<ChatEventDataAccess>(app, [s]() -> ChatRoomMemberDataAccess& { return *s->members; });
    stores->reactions =
        std::make_unique<ChatReactionDataAccess>(app, [s]() -> ChatRoomMemberDataAccess& { return *s->members; });
    // The siblings are passed as lookups that run when called, not as references taken now.
    ChatRoomDataAccess::Siblings siblings{[s]() -> ChatRoomMemberDataAccess& { return *s->members; },
                                          [s]() -> ChatEventDataAccess& { return *s->events; },
                                          [s]() -> ChatReactionDataAccess& { return *s->reactions; }};
    // The user id is read from the field at each call, so a later sign-in or setUserId is seen
    // without rebuilding the rooms access.
    stores->rooms = std::make_unique<ChatRoomDataAccess>(
        app, std::move(siblings), [this] { return m_userId; },
        [](const QString&) { return std::shared_ptr<const ChatBridge>(); });
    stores->roomSearch = std::make_unique<RoomSearchDataAccess>(app);
    stores->memberLists = std::make_unique<ChatMemberListDataAccess>(*stores->members, workspace);
    m_stores = std::move(stores);

    // Registered last, once everything has loaded, so a failed initialisation leaves no callback
    // behind.
    if (m_deps.onWorkspaceChange)
        m_deps.onWorkspaceChange("chatMemberCache", [s] { s->members->clearCache(); });
}

// The single gate to the data accesses: the accessors, the setters and the wipe pass through it,
// and all get the StateError until initialisation has completed.
LocalChatRepository::Stores& LocalChatRepository::stores() const
{
    if (!m_stores)
        throw StateError("LocalChatRepository is not initialised");
    return *m_stores;
}

// Chains the write to the one before it and remembers the new tail. Setting the token, then the
// user, then the device therefore stores them in that order, even if the token's write fails.
void LocalChatRepository::startWrite(std::function<Future<void>()> write)
{
    m_lastWrite = after(m_lastWrite, std::move(write));
    // Nobody awaits the write, so it is detached under a name; the stored tail still lets
    // writesSettled wait for it.
    async::detach(m_lastWrite, "CHAT SETTINGS: write");
}

Future<void> LocalChatRepository::writesSettled()
{
    // Waiting for the tail is enough, because each write waits for its predecessor. The tail is
    // copied first, so writes started during the wait are not covered.
    Future<void> last = m_lastWrite;
    try {
        co_await last;
    } catch (...) {
    }
}

void LocalChatRepository::setAccessToken(std::optional<QString> value)
{
    m_accessToken = value;
    ChatSettingsDataAccess* s = stores().settings.get();
    // The value is captured by copy because the write may run after this setter has returned. The
    // other setters follow the same pattern.
    startWrite([s, value] { return s->setSecret(ChatSettingsDataAccess::kAccessToken, value); });
}

void LocalChatRepository::setUserId(std::optional<QString> value)
{
    m_userId = value;
    ChatSettingsDataAccess* s = stores().settings.get();
    startWrite([s, value] { return s->setText(kUserId, value); });
}

void LocalChatRepository::setDeviceId(std::optional<QString> value)
{
    m_deviceId = value;
    ChatSettingsDataAccess* s = stores().settings.get();
    startWrite([s, value] { return s->setText(kDeviceId, value); });
}

void LocalChatRepository::setRecoveryKey(std::optional<QString> value)
{
    m_recoveryKey = value;
    ChatSettingsDataAccess* s = stores().settings.get();
    startWrite([s, value] { return s->setSecret(ChatSettingsDataAccess::kRecoveryKey, value); });
}

void LocalChatRepository::setRecoveryKeyNeedsConfirmation(std::optional<bool> value)
{
    m_recoveryKeyNeedsConfirmation = value;
    ChatSettingsDataAccess* s = stores().settings.get();
    startWrite([s, value] { return s->setFlag(kNeedsConfirmation, value); });
}

// Works on the matrix connection that initialisation sets, so it must not be called earlier. The
// settings held in memory are not touched.
Future<void> LocalChatRepository::recreateCryptoTables()
{
    Future<void> done = ChatStoreWipe::resetCryptoStore(*m_matrix, *m_deps.turn);
    co_await done;
}

Future<void> LocalChatRepository::onWipe()
{
    // Taken first, so that a wipe before initialisation throws without deleting anything.
    Stores& s = stores();
    // A setter's write still on its way must not land after the wipe.
    Future<void> settled = writesSettled();
    co_await settled;
    // If this throws, the lines below are skipped and memory keeps its values, so the getters do
    // not report a signed-out state for a store that was not wiped.
    Future<void> wiped = ChatStoreWipe::wipe(*m_app, *m_matrix, *m_deps.turn, *s.settings);
    co_await wiped;
    // Members cached from the deleted rows would otherwise still be served.
    s.members->clearCache();
    m_accessToken.reset();
    m_userId.reset();
    m_deviceId.reset();
    m_curve25519.reset();
    m_ed25519.reset();
    m_recoveryKey.reset();
    m_recoveryKeyNeedsConfirmation.reset();
    // Comes last because the holder may release this instance here; no member should be used after
    // it.
    reset();
}

// The references returned here and below point into Stores and last only as long as this
// repository, so callers should fetch them again instead of keeping them.
ChatBridgeDataAccess& LocalChatRepository::bridges() const { return *stores().bridges; }
ChatGapInfoDataAccess& LocalChatRepository::gapInfo() const { return *stores().gapInfo; }
ChatRoomMemberDataAccess& LocalChatRepository::members() const { return *stores().members; }
ChatEventDataAccess& LocalChatRepository::events() const { return *stores().events; }
ChatReactionDataAccess& LocalChatRepository::reactions() const { return *stores().reactions; }
ChatRoomDataAccess& LocalChatRepository::rooms() const { return *stores().rooms; }
RoomSearchDataAccess& LocalChatRepository::roomSearch() const { return *stores().roomSearch; }
ChatMemberListDataAccess& LocalChatRepository::memberLists() const { return *stores().memberLists; }
ChatEventWriteDataAccess& LocalChatRepository::eventWrites() const { return *stores().eventWrites; }
ChatRoomWriteDataAccess& LocalChatRepository::roomWrites() const { return *stores().roomWrites; }

} // namespace pellum::chat
