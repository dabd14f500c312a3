/*
 * Loads the video library at run time and fills a table of its functions, which callers reach
 * through one shared instance. They must check ready before calling through it.
 */
#include "core/ui/MpvLibrary.h"

#include "core/logging/LogCategories.h"

#include <QtCore/QLibrary>

#include <type_traits>

namespace pellum::ui {

const MpvLibrary& MpvLibrary::get()
{
    // A static local is initialised once, even with several threads asking, so a failed load is
    // also final until the program restarts.
    static const MpvLibrary kApi = [] {
        MpvLibrary api;
        // Asks for major version 2. The QLibrary object going out of scope does not unload the
        // library, so the pointers stay valid.
        QLibrary library(QStringLiteral("mpv"), 2);
        if (!library.load()) {
            qCWarning(lcUi).noquote() << "VIDEO: video library not available:" << library.errorString();
            return api;
        }
        bool all = true;
        const auto bind = [&](auto& slot, const char* name) {
            slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(library.resolve(name));
            // One missing name leaves ready false, though the remaining names are still looked up.
            all = all && slot;
        };
        bind(api.create, "mpv_create");
        bind(api.terminate_destroy, "mpv_terminate_destroy");
        bind(api.set_option_string, "mpv_set_option_string");
        bind(api.set_option, "mpv_set_option");
        bind(api.initialize, "mpv_initialize");
        bind(api.observe_property, "mpv_observe_property");
        bind(api.wait_event, "mpv_wait_event");
        bind(api.command_ret, "mpv_command_ret");
        bind(api.free_node_contents, "mpv_free_node_contents");
        bind(api.command, "mpv_command");
        bind(api.set_property, "mpv_set_property");
        bind(api.set_wakeup_callback, "mpv_set_wakeup_callback");
        bind(api.render_context_create, "mpv_render_context_create");
        bind(api.render_context_render, "mpv_render_context_render");
        bind(api.render_context_set_update_callback, "mpv_render_context_set_update_callback");
        bind(api.render_context_update, "mpv_render_context_update");
        bind(api.render_context_free, "mpv_render_context_free");
        api.ready = all;
        return api;
    }();
    return kApi;
}

} // namespace pellum::ui
