#pragma once

#include <optional>

namespace pellum::collection {

//! \brief The width rules of the collection screen's side panel, in logical pixels of the
//! screen's available width W.
namespace PanelGeometry {

inline constexpr double kMinimumWidth = 420;
inline constexpr double kDualMinimumWidth = 800;
inline constexpr double kChatsWidth = 380;
inline constexpr double kSettingsWidth = 380;

enum class Panel { none, record, settings };

//! W up to 420; else the larger of 420 and 0.45 W.
double defaultWidth(double available);
//! W up to 800; else the default width plus the chats' 380, within [800, W].
double dualWidth(double available);
//! Chats wanted on a window wide enough for the record and its chats side by side.
bool showsDualPane(bool chatsWanted, double available);

struct Inputs
{
    double available = 0;
    Panel panel = Panel::none;
    bool expanded = false;
    std::optional<double> customWidth;
    bool chatsWanted = false;
    //! The record's chats asked for (or refused) explicitly; none lets the record decide.
    std::optional<bool> chatsFlag;
};

//! \brief What the side panel is drawn as.
struct Layout
{
    bool full = false;
    bool dual = false;
    //! The chats panel in place of the record view.
    bool chatsInstead = false;
    bool resizable = false;
    double minimum = 0;
    double maximum = 0;
    double width = 0;
};

//! A custom width from the side panel's snap share of W up is full width.
Layout layout(const Inputs& in);

//! How much of the main area the panel covers: nothing on the narrow shell or without a
//! panel, W at full width, else the panel's width within [0, W].
double coveredWidth(bool narrowShell, Panel panel, bool full, double width, double available);

} // namespace PanelGeometry

} // namespace pellum::collection
