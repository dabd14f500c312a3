/*
 * Assembles what the encryption screens and the chat set-up depend on, from the chat wiring, the
 * desktop clipboard and the save dialog. Two small adapters implement the clipboard and
 * file-saving ports, and the two builder functions fill the dependency structs with closures.
 * Those closures ask the wiring for its service or repository when they run, so the wiring must
 * outlive them. The application lifecycle is shared, and each struct keeps it alive through its
 * own closure.
 */
#include "app/bindings/ChatSetupBindings.h"

#include "app/startup/ChatWiring.h"

#include "core/async/Async.h"
#include "core/errors/Errors.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "features/chat/configuration/AppLifecycle.h"
#include "services/app/service/AppService.h"
#include "services/files/service/FileDialogs.h"
#include "services/chat/data/repository/ChatRepository.h"
#include "services/chat/import/ChatImports.h"
#include "services/chat/models/ChatBridge.h"
#include "services/chat/service/ChatService.h"
#include "services/chat/service/ChatEncryption.h"

#include <QtCore/QSaveFile>
#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

namespace pellum::app {

namespace {

class SystemClipboard : public chat::ClipboardPort
{
public:
    QString text() const override
    {
        // Without a clipboard, reading gives an empty text and the setters do nothing, so callers
        // need no check of their own.
        QClipboard* clipboard = QGuiApplication::clipboard();
        return clipboard ? clipboard->text() : QString();
    }
    void setText(const QString& text) override
    {
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            clipboard->setText(text);
    }
    void setSecretText(const QString& text) override
    {
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (!clipboard)
            return;
        // Has no parent and is not deleted here, because the clipboard takes ownership in
        // setMimeData. The early return above comes first so that nothing is allocated without an
        // owner to pass it to.
        auto* data = new QMimeData;
        data->setText(text);
        // The hint the desktop's clipboard managers read to leave a secret out of their history.
        data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
        clipboard->setMimeData(data);
    }
};

//! The program's save dialog, then the bytes written in one go (all or nothing).
class SaveDialogWriter : public chat::SaveFileDialogPort
{
public:
    explicit SaveDialogWriter(files::FileDialogs& dialogs) : m_dialogs(dialogs) {}

    Future<std::optional<QString>> saveFile(QString suggestedName, QByteArray bytes) override
    {
        Future<std::optional<QString>> chosen = m_dialogs.saveFile(std::move(suggestedName));
        const std::optional<QString> path = co_await chosen;
        // No chosen path is an ordinary outcome, not an error: the caller gets an empty result and
        // no file is touched.
        if (!path)
            co_return std::nullopt;
        QSaveFile file(*path);
        // The bytes go to a temporary file that takes the target's place only in commit, so a
        // failure before that leaves an existing file as it was. A short write counts as failure:
        // with 100 bytes to save, a result of 60 or -1 throws. The order matters, as commit must
        // not run after a failed write.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            throw RecoverableError("could not write " + path->toStdString() + ": " + file.errorString().toStdString());
        co_return path;
    }

private:
    // Held by reference, so the dialogs must outlive this writer and a save still waiting for its
    // answer.
    files::FileDialogs& m_dialogs;
};

} // namespace

chat::ChatEncryptionPorts chatEncryptionPorts(ChatWiring& chats, std::shared_ptr<chat::AppLifecycle> lifecycle,
                                              files::FileDialogs& dialogs)
{
    chat::ChatEncryptionPorts ports;
    // The backend gets a way to find the service, not the service itself, and reports the device's
    // verified flag to the app service through the second closure.
    ports.backend = std::make_shared<chat::ChatServiceEncryptionBackend>(
        [&chats]() -> chat::ChatService& { return chats.service(); },
        [&chats](bool verified) { chats.appService().setDeviceVerified(verified); });
    ports.clipboard = std::make_shared<SystemClipboard>();
    ports.saveDialog = std::make_shared<SaveDialogWriter>(dialogs);
    // The closure owns a share of the lifecycle and returns a plain pointer, which is valid for as
    // long as the ports keep the closure.
    ports.lifecycle = [lifecycle = std::move(lifecycle)]() -> chat::AppLifecycle* { return lifecycle.get(); };
    ports.track = chats.track();
    // The encryption state, once read, goes out with every later event.
    ports.registerProperty = chats.registerProperty();
    return ports;
}

chat::ChatSetupHost::Dependencies chatSetupDependencies(ChatWiring& chats, std::shared_ptr<chat::AppLifecycle> lifecycle,
                                                        std::shared_ptr<chat::ChatEncryptionStep> encryption)
{
    chat::ChatSetupHost::Dependencies deps;
    deps.bridges = [&chats]() -> chat::Bridges* {
        auto& repository = chats.repository();
        // Null tells the set-up that there are no bridges at the moment. The check comes first so
        // that bridges() is not called on a repository without them, and it is repeated at each
        // call because the answer can change.
        return repository.hasBridges() ? &repository.bridges() : nullptr;
    };
    deps.initialize = [&chats] { return chats.service().initialize(); };
    deps.prepareForNetwork = [&chats](chat::Network& network) {
        return chats.service().encryption().prepareForNetwork(network);
    };
    deps.beginImport = [&chats](const chat::ChatBridge& account) {
        // The import runs on by itself: the port returns without waiting for it, so the set-up
        // learns nothing here about how it ends.
        async::detach(chats.imports().begin(account), "CHAT CONFIG: history import");
    };
    deps.track = chats.track();
    deps.copyText = [](const QString& text) {
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            clipboard->setText(text);
    };
    deps.lifecycle = [lifecycle = std::move(lifecycle)]() -> chat::AppLifecycle* { return lifecycle.get(); };
    // Shares the step made by the encryption host, so the set-up flow and the encryption screens
    // work through the same host.
    deps.encryption = std::move(encryption);
    return deps;
}

} // namespace pellum::app
