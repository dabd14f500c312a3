#pragma once

#include <initializer_list>
#include <string>
#include <utility>

namespace pellum {

//! One port of a dependency struct: its name and whether it is set.
using PortCheck = std::pair<const char*, bool>;

//! Fails the construction of \a owner when one of its required \a ports is unset: logs
//! an error naming every unset port and throws an ArgumentError with the same text
//! ("ChatListController: required ports unset: fetchVisibleRoomIds, fetchRoomsByIds").
//! A dependency that may be missing is not a required port; leave it out.
void requirePorts(const std::string& owner, std::initializer_list<PortCheck> ports);

} // namespace pellum
