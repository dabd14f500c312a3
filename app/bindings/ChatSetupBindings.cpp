#include "app/bindings/ChatSetupBindings.h"

#include "core/async/Async.h"
#include "features/chat/configuration/AppLifecycle.h"
#include "features/chat/configuration/ChatSetupHost.h"
#include "services/chat/data/repository/ChatRepository.h"
#include "services/chat/import/ChatImports.h"
#include "services/chat/models/ChatBridge.h"
#include "services/chat/service/ChatAnalytics.h"
#include "services/chat/service/ChatService.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

namespace pellum::app {

void installChatSetupPorts()
{
    chat::ChatSetupHost::Dependencies deps;
    deps.bridges = []() -> chat::Bridges* {
        auto& repository = chat::ChatRepository::instance();
        return repository.hasBridges() ? &repository.bridges() : nullptr;
    };
    deps.initialize = [] { return chat::ChatService::instance().initialize(); };
    deps.prepareForNetwork = [](chat::Network& network) {
        return chat::ChatService::instance().prepareForNetwork(network);
    };
    deps.beginImport = [](const chat::ChatBridge& account) {
        async::detach(chat::ChatImports::instance().begin(account), "CHAT CONFIG: history import");
    };
    deps.track = [](const std::string& event, const std::map<std::string, std::string>& properties) {
        chat::ChatAnalytics::current().track(event, properties);
    };
    deps.copyText = [](const QString& text) {
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            clipboard->setText(text);
    };
    deps.lifecycle = []() -> chat::AppLifecycle* { return &chat::QtAppLifecycle::instance(); };
    chat::ChatSetupHost::setDefaultDependencies(std::move(deps));
}

} // namespace pellum::app
