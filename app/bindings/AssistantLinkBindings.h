#pragma once

#include <QtCore/QString>

#include <functional>
#include <memory>

namespace pellum::assistant {
class VarnelAppLinks;
} // namespace pellum::assistant

namespace pellum::app {

class AccountsWiring;
class CollectionWiring;
class Router;
class ShellHost;

//! The in-app links of the assistant's answers over the program: the current workspace's
//! collections, its owner, the settings sections, the router and the shell's assistant
//! switch; a collection opening is told to \a openingCollection.
std::shared_ptr<const assistant::VarnelAppLinks>
assistantAppLinks(AccountsWiring& accounts, CollectionWiring& collections, Router& router,
                  std::function<ShellHost*()> shell, std::function<void(const QString& source)> openingCollection);

} // namespace pellum::app
