/*
 * Fills a list model with the names and unread counts of the visible chats, using functions from
 * an environment that may come from the QML engine. start() launches run(), which starts chat,
 * counts the accounts and reads the rooms, and reports back through two callbacks that update the
 * model. After the first success the model also watches the accounts and recounts them on notice.
 */
#include "features/chat/layouts/ChatRoomNamesModel.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "core/ui/QmlProgramObjects.h"

#include <QtQml/QQmlEngine>

namespace pellum::chatui {

namespace {

// The environment is taken by value so that its functions stay alive while the coroutine is
// suspended. Each function is optional: without accountCount the count is 0, and without
// visibleRooms the rows stay as they are.
Future<void> run(ChatRoomNamesModel* self, ChatFeatureEnvironment env, std::function<void(bool, int)> started,
                 std::function<void(std::vector<chat::ChatRoom>)> rooms)
{
    try {
        if (env.startChat) {
            Future<void> starting = env.startChat();
            co_await guarded(self, starting);
        }
        int accounts = 0;
        if (env.accountCount) {
            Future<int> counting = env.accountCount();
            accounts = co_await guarded(self, counting);
        }
        // Reported before the rooms are read, so the started state and the account count do not
        // wait for the list.
        started(true, accounts);
        if (env.visibleRooms) {
            Future<std::vector<chat::ChatRoom>> reading = env.visibleRooms();
            std::vector<chat::ChatRoom> read = co_await guarded(self, reading);
            rooms(std::move(read));
        }
    } catch (...) {
        qCCritical(lcChatScreens).noquote() << logging::text("CHAT LIST: start failed", std::current_exception());
        // Also reached when reading the rooms fails after started(true), which turns the state
        // back to failed. The last known account count is passed on, so a failure does not reset
        // it.
        started(false, self->accountCount());
    }
}

Future<void> recount(const QObject* owner, Future<int> counting, std::function<void(int)> counted)
{
    const int accounts = co_await guarded(owner, counting);
    counted(accounts);
}

} // namespace

ChatRoomNamesModel::ChatRoomNamesModel(QObject* parent) : QAbstractListModel(parent), m_environmentFromEngine(true) {}

ChatRoomNamesModel::~ChatRoomNamesModel() = default;

int ChatRoomNamesModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ChatRoomNamesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const Row& row = m_rows[std::size_t(index.row())];
    switch (role) {
    case RoomIdRole: return row.id;
    case NameRole: return row.name;
    case UnreadRole: return row.unread;
    default: return {};
    }
}

// Tries the engine on each call until there is one, then settles the matter: if that engine
// provides no environment, m_environment stays as it was and is not looked up again.
const ChatFeatureEnvironment& ChatRoomNamesModel::environment()
{
    // One that QML made knows its engine once QML has started it.
    if (m_environmentFromEngine) {
        if (const QQmlEngine* engine = qmlEngine(this)) {
            m_environmentFromEngine = false;
            if (const ChatFeatureEnvironment* given = ui::QmlProgramObjects::providedPorts<ChatRoomNamesModel>(engine))
                m_environment = *given;
        }
    }
    return m_environment;
}

QHash<int, QByteArray> ChatRoomNamesModel::roleNames() const
{
    return {{RoomIdRole, "roomId"}, {NameRole, "name"}, {UnreadRole, "unread"}};
}

void ChatRoomNamesModel::start()
{
    if (m_initialized)
        return;
    Future<void> running = run(
        this, environment(),
        [this](bool ok, int accounts) {
            // A failed start leaves this false, so start() can be called again.
            m_initialized = ok;
            m_failed = !ok;
            m_accountCount = accounts;
            emit stateChanged();
            const auto& env = environment();
            // The callback runs again after each reload(), and the flag keeps the watcher from
            // being registered twice.
            if (ok && !m_watchingAccounts && env.watchAccounts) {
                m_watchingAccounts = true;
                env.watchAccounts(this, [this] { recountAccounts(); });
            }
        },
        [this](std::vector<chat::ChatRoom> rooms) {
            // The rows are replaced as a whole in one reset, so views drop their old indexes even
            // if the rooms are the same.
            beginResetModel();
            m_rows.clear();
            for (const auto& room : rooms)
                m_rows.push_back({room.id(), room.displayName(), room.unreadCount()});
            endResetModel();
        });
    async::detach(std::move(running), "chat list start");
}

void ChatRoomNamesModel::recountAccounts()
{
    const auto& env = environment();
    if (!env.accountCount)
        return;
    async::detach(recount(this, env.accountCount(),
                          [this](int accounts) {
                              // An unchanged count emits nothing, which spares the bindings a
                              // needless update.
                              if (accounts == m_accountCount)
                                  return;
                              m_accountCount = accounts;
                              emit stateChanged();
                          }),
                  "chat accounts recount");
}

void ChatRoomNamesModel::reload()
{
    // start() returns early while this is set. The old rows stay visible until the new ones have
    // been read.
    m_initialized = false;
    start();
}

} // namespace pellum::chatui
