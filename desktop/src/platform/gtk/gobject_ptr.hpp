#pragma once
// Ownership of GLib/GObject values in RAII form, and the one place where C++ state is handed to a
// C callback and released by GLib's destroy notification.

#include <glib-object.h>

#include <memory>

#include "api/glib_ptr.hpp"

namespace tvrl::desktop::gtk {

using tvrl::GCharPtr;
using tvrl::GErrorPtr;

struct GObjectUnref {
    void operator()(gpointer object) const {
        if (object != nullptr) g_object_unref(object);
    }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Connects `callback` with `state` as its user data; GLib deletes the state with the handler.
template <class State, class Callback>
gulong connect_owned(gpointer instance, const char* signal, Callback callback,
                     std::unique_ptr<State> state) {
    return g_signal_connect_data(
        instance, signal, G_CALLBACK(callback), state.release(),
        [](gpointer data, GClosure*) { delete static_cast<State*>(data); }, GConnectFlags{});
}

}  // namespace tvrl::desktop::gtk
