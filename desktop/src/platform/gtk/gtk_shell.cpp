// The GTK 3 + WebKitGTK 4.1 shell: one instance per user session (a GtkApplication), window
// "main" with its size and position kept between runs, the web view on the embedded files under
// the tvrl:// scheme, the page scripts, the IPC message handler with reply, the navigation policy
// and the WebDriver hand-over for end-to-end tests.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/navigation.hpp"
#include "host/page_scripts.hpp"
#include "host/shell.hpp"
#include "host/window_geometry.hpp"
#include "platform/gtk/asset_scheme.hpp"
#include "platform/gtk/drop_target.hpp"
#include "platform/gtk/gobject_ptr.hpp"
#include "platform/gtk/gtk_platform.hpp"
#include "platform/gtk/page_close.hpp"
#include "platform/gtk/page_recycle.hpp"
#include "platform/gtk/ready_signal.hpp"

// Last: Xlib's macros (Status, None, …) would break the headers above.
#include <gdk/gdkx.h>

namespace tvrl::desktop {

namespace gtk {
namespace {

// The work areas of the monitors the window could be placed on.
std::vector<desktop::Rect> monitor_areas() {
    std::vector<desktop::Rect> areas;
    GdkDisplay* display = gdk_display_get_default();
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        GdkRectangle area{};
        gdk_monitor_get_workarea(gdk_display_get_monitor(display, i), &area);
        areas.push_back({area.x, area.y, area.width, area.height});
    }
    return areas;
}

class GtkShell final : public Shell {
  public:
    GtkShell(ShellConfig config, GObjectPtr<GtkApplication> app)
        : config_(std::move(config)),
          platform_(config_.opener_log, config_.dialog_answers, config_.notification_log),
          app_(std::move(app)) {}

    Platform& platform() override { return platform_; }
    Outcome run(Bridge& bridge) override;

  private:
    void make_context();
    void make_view();
    void make_window();
    void place_window();
    void close_window();

    static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
    static void on_message(WebKitUserContentManager*, WebKitJavascriptResult* message,
                           gpointer self);
    void post_frame(const std::string& frame);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer self);
    static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self);
    static void on_open_route(GSimpleAction*, GVariant* target, gpointer self);
    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                      gpointer self);
    static gboolean on_configure(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self);

    ShellConfig config_;
    GtkPlatform platform_;
    GObjectPtr<GtkApplication> app_;
    desktop::GeometryTracker geometry_;  // as the window is now, saved when it closes
    Bridge* bridge_ = nullptr;
    GObjectPtr<WebKitWebContext> context_;
    GObjectPtr<WebKitUserContentManager> content_;
    WebKitWebView* view_ = nullptr;  // owned by the window
    std::optional<DropTarget> drops_;
    desktop::CrashRecovery crashes_;
    std::optional<InputClock> input_;
    std::optional<Recycler> recycler_;
    guint recycle_timer_ = 0;
    gint64 loaded_at_ = 0;  // when the page last finished loading; 0 while it loads
    // A few seconds after its load, the page has mounted and fetched its first screen.
    bool page_settled() const {
        return loaded_at_ != 0 && g_get_monotonic_time() - loaded_at_ >= 3 * G_USEC_PER_SEC;
    }
    GtkWidget* window_ = nullptr;  // owned by GTK until destroyed
};

void GtkShell::on_scheme_request(WebKitURISchemeRequest* request, gpointer self) {
    serve_asset(request, static_cast<GtkShell*>(self)->config_.assets);
}

void GtkShell::on_message(WebKitUserContentManager*, WebKitJavascriptResult* message,
                          gpointer self) {
    auto* shell = static_cast<GtkShell*>(self);
    const char* page = webkit_web_view_get_uri(shell->view_);
    JSCValue* value = webkit_javascript_result_get_js_value(message);
    const GCharPtr text(jsc_value_is_string(value) ? jsc_value_to_string(value) : g_strdup(""));
    shell->bridge_->receive(page != nullptr ? page : "", text.get(),
                            [shell](const std::string& frame) { shell->post_frame(frame); });
}

// Replies reach only the app's own page: one that replaced it meanwhile gets nothing.
void GtkShell::post_frame(const std::string& frame) {
    const char* page = view_ != nullptr ? webkit_web_view_get_uri(view_) : nullptr;
    if (page == nullptr || !config_.origins.contains(page)) return;
    const std::string script = desktop::reply_script(frame);
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
}

gboolean GtkShell::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                    WebKitPolicyDecisionType type, gpointer self) {
    auto* shell = static_cast<GtkShell*>(self);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        // The app has one window; new-window links it wants outside go through the link script.
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const std::string uri =
        webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const bool clicked =
        webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
    switch (desktop::decide_navigation(shell->config_.origins, uri, clicked)) {
        case desktop::Navigation::Allow:
            return FALSE;
        case desktop::Navigation::OpenInBrowser:
            // No page call waits on a clicked link: the user is told in the native box instead of
            // a click that seems to do nothing.
            if (const auto opened = shell->platform_.open_url(uri); !opened) {
                shell->platform_.message(opened.error(), [](const Reply&) {});
            }
            break;
        case desktop::Navigation::Refuse:
            break;
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

gboolean GtkShell::on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self) {
    auto* shell = static_cast<GtkShell*>(self);
    // Under WebDriver the session answers prompts through WebKit's own dialog.
    if (shell->config_.automation) return FALSE;
    const auto type = webkit_script_dialog_get_dialog_type(dialog);
    if (type != WEBKIT_SCRIPT_DIALOG_CONFIRM && type != WEBKIT_SCRIPT_DIALOG_ALERT) return FALSE;
    // Answered asynchronously: the page stays blocked in confirm() until the box is closed.
    webkit_script_dialog_ref(dialog);
    std::shared_ptr<WebKitScriptDialog> held(dialog, webkit_script_dialog_unref);
    const std::string text = webkit_script_dialog_get_message(dialog);
    if (type == WEBKIT_SCRIPT_DIALOG_ALERT) {
        shell->platform_.message(text,
                                 [held](const Reply&) { webkit_script_dialog_close(held.get()); });
    } else {
        shell->platform_.confirm(text, [held](bool ok) {
            webkit_script_dialog_confirm_set_confirmed(held.get(), ok);
            webkit_script_dialog_close(held.get());
        });
    }
    return TRUE;
}

void GtkShell::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                     gpointer self) {
    auto* shell = static_cast<GtkShell*>(self);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, shell->config_.app_name.c_str());
    webkit_application_info_set_version(info, 0, 1, 0);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view",
                     G_CALLBACK(+[](WebKitAutomationSession*, gpointer data) -> WebKitWebView* {
                         return static_cast<GtkShell*>(data)->view_;
                     }),
                     self);
}

void GtkShell::make_context() {
    const GCharPtr data_dir(
        g_build_filename(g_get_user_data_dir(), config_.app_id.c_str(), nullptr));
    const GCharPtr cache_dir(
        g_build_filename(g_get_user_cache_dir(), config_.app_id.c_str(), nullptr));
    const GObjectPtr<WebKitWebsiteDataManager> data(webkit_website_data_manager_new(
        "base-data-directory", data_dir.get(), "base-cache-directory", cache_dir.get(), nullptr));
    context_.reset(webkit_web_context_new_with_website_data_manager(data.get()));

    const std::string scheme(kAppScheme);
    webkit_web_context_register_uri_scheme(context_.get(), scheme.c_str(), on_scheme_request, this,
                                           nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_.get());
    // Secure so the page is a secure context; CORS-enabled so module scripts load from it.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

    // The app's files come from the app; page-initiated downloads have no place to go.
    g_signal_connect(context_.get(), "download-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, gpointer) {
                         webkit_download_cancel(download);
                     }),
                     nullptr);
    if (config_.automation) {
        webkit_web_context_set_automation_allowed(context_.get(), TRUE);
        g_signal_connect(context_.get(), "automation-started", G_CALLBACK(on_automation_started),
                         this);
    }
}

void GtkShell::make_view() {
    content_.reset(webkit_user_content_manager_new());
    const std::string handler(desktop::kMessageHandler);
    const std::string signal = "script-message-received::" + handler;
    g_signal_connect(content_.get(), signal.c_str(), G_CALLBACK(on_message), this);
    webkit_user_content_manager_register_script_message_handler(content_.get(), handler.c_str());

    // Page scripts only for the top frame of the app's own pages.
    std::vector<std::string> patterns;
    for (const auto& origin : config_.origins.list()) patterns.push_back(origin + "/*");
    std::vector<const char*> allow;
    for (const auto& pattern : patterns) allow.push_back(pattern.c_str());
    allow.push_back(nullptr);
    for (const auto& source : config_.page_scripts) {
        WebKitUserScript* script = webkit_user_script_new(
            source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow.data(), nullptr);
        webkit_user_content_manager_add_script(content_.get(), script);
        webkit_user_script_unref(script);
    }
    install_ready_signal(content_.get());

    const GObjectPtr<WebKitSettings> settings(webkit_settings_new());
    webkit_settings_set_enable_developer_extras(settings.get(),
                                                config_.start_url.rfind("http", 0) == 0);
    webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
    // Forms and tables gain nothing from GPU compositing, while it costs about 80 MiB of memory
    // and is the usual cause of blank windows on broken GL drivers. Setting
    // WEBKIT_DISABLE_COMPOSITING_MODE (to 0 or 1) leaves the choice to WebKit's own variable.
    if (g_getenv("WEBKIT_DISABLE_COMPOSITING_MODE") == nullptr) {
        webkit_settings_set_hardware_acceleration_policy(settings.get(),
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }

    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(),
                                         "user-content-manager", content_.get(), "settings",
                                         settings.get(), "is-controlled-by-automation",
                                         config_.automation ? TRUE : FALSE, nullptr));
    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
    input_.emplace(view_);
    drops_.emplace(view_, config_.origins, config_.files);
    g_signal_connect(view_, "script-dialog", G_CALLBACK(on_script_dialog), this);
    g_signal_connect(view_, "create",
                     G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*,
                                    gpointer) -> GtkWidget* { return nullptr; }),
                     nullptr);
    // WebDriver closes the window when its session ends (and the page may, for a window it
    // opened): the program ends with its window.
    g_signal_connect(view_, "close", G_CALLBACK(+[](WebKitWebView*, gpointer self) {
                         auto* shell = static_cast<GtkShell*>(self);
                         if (shell->window_ != nullptr) gtk_widget_destroy(shell->window_);
                     }),
                     this);
    // A crashed web process would leave an empty window: the app is loaded again, and after the
    // last try a native box says what happened instead of leaving the window blank.
    g_signal_connect(view_, "web-process-terminated",
                     G_CALLBACK(+[](WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                    gpointer self) {
                         auto* shell = static_cast<GtkShell*>(self);
                         if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
                         if (shell->crashes_.reload_after_crash()) {
                             webkit_web_view_reload(view);
                             return;
                         }
                         shell->platform_.message(std::string(desktop::CrashRecovery::kGiveUpText),
                                                  [shell](const Reply&) { shell->close_window(); });
                     }),
                     this);
    g_signal_connect(view_, "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                         auto* shell = static_cast<GtkShell*>(self);
                         if (event == WEBKIT_LOAD_STARTED) {
                             shell->crashes_.load_started();
                             shell->loaded_at_ = 0;
                         }
                         if (event == WEBKIT_LOAD_FINISHED) {
                             shell->crashes_.load_finished();
                             shell->loaded_at_ = g_get_monotonic_time();
                         }
                     }),
                     this);
    g_signal_connect(view_, "load-failed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, gchar*, GError*,
                                    gpointer self) -> gboolean {
                         static_cast<GtkShell*>(self)->crashes_.load_failed();
                         return FALSE;
                     }),
                     this);
}

// The size and position the window has when it is neither maximised nor fullscreen; X11 only for
// the position, since Wayland does not tell clients where their windows are.
gboolean GtkShell::on_configure(GtkWidget*, GdkEvent*, gpointer self) {
    auto* shell = static_cast<GtkShell*>(self);
    GtkWindow* window = GTK_WINDOW(shell->window_);
    int width = 0;
    int height = 0;
    gtk_window_get_size(window, &width, &height);
    std::optional<desktop::Point> position;
    if (GDK_IS_X11_DISPLAY(gtk_widget_get_display(shell->window_))) {
        position.emplace();
        gtk_window_get_position(window, &position->x, &position->y);
    }
    shell->geometry_.resized(width, height, position, gtk_window_is_maximized(window) != FALSE);
    return FALSE;
}

gboolean GtkShell::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
    static_cast<GtkShell*>(self)->geometry_.maximized(
        (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0);
    return FALSE;
}

void GtkShell::place_window() {
    const desktop::WindowLimits limits{.default_width = config_.window.width,
                                       .default_height = config_.window.height,
                                       .min_width = config_.window.min_width,
                                       .min_height = config_.window.min_height};
    const auto stored = config_.geometry_file.empty()
                            ? std::nullopt
                            : desktop::load_geometry(config_.geometry_file, config_.window.label);
    const auto placed = desktop::placement(stored, limits, monitor_areas());
    geometry_ = desktop::GeometryTracker(placed);
    GtkWindow* window = GTK_WINDOW(window_);
    gtk_window_set_default_size(window, placed.width, placed.height);
    if (placed.position) gtk_window_move(window, placed.position->x, placed.position->y);
    if (placed.maximized) gtk_window_maximize(window);
}

void GtkShell::make_window() {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_application(GTK_WINDOW(window_), app_.get());
    gtk_widget_set_name(window_, config_.window.label.c_str());
    gtk_window_set_title(GTK_WINDOW(window_), config_.window.title.c_str());
    GdkGeometry hints{};
    hints.min_width = config_.window.min_width;
    hints.min_height = config_.window.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
    place_window();
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
    g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
    // The user's close asks the page first (unsaved edits); the guard closes the window later.
    config_.close_guard->attach(
        page_close_window(view_, config_.origins, [this] { close_window(); }));
    g_signal_connect(
        window_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
            return !static_cast<GtkShell*>(self)->config_.close_guard->close_requested();
        }),
        this);
    // The last window of the application going away ends g_application_run.
    g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                         auto* shell = static_cast<GtkShell*>(self);
                         if (!shell->config_.geometry_file.empty()) {
                             desktop::save_geometry(shell->config_.geometry_file,
                                                    shell->config_.window.label,
                                                    shell->geometry_.geometry());
                         }
                         shell->config_.close_guard->detach();
                         g_source_remove(shell->recycle_timer_);
                         shell->recycle_timer_ = 0;
                         shell->recycler_.reset();
                         shell->window_ = nullptr;
                     }),
                     this);
    platform_.set_parent(GTK_WINDOW(window_));

    // A web process grown with the days is ended and the page loaded again, while nobody looks.
    recycler_.emplace(config_.recycle, page_recycle_window(view_, config_.origins, [this] {
                          return RecycleFacts{.idle = input_->idle(),
                                              .calls_waiting = bridge_->calls_waiting(),
                                              .tasks_in_flight = bridge_->tasks_in_flight(),
                                              .page_settled = page_settled()};
                      }));
    recycle_timer_ = g_timeout_add(
        static_cast<guint>(config_.recycle.check_every().count()),
        [](gpointer self) -> gboolean {
            static_cast<GtkShell*>(self)->recycler_->check();
            return G_SOURCE_CONTINUE;
        },
        this);
}

// A notification's click, routed by the notification server (or any program of the session that
// activates the action): the window comes forward and the page opens the route, if it is one.
void GtkShell::on_open_route(GSimpleAction*, GVariant* target, gpointer self) {
    auto* shell = static_cast<GtkShell*>(self);
    if (shell->window_ == nullptr) return;
    gtk_window_present(GTK_WINDOW(shell->window_));
    const char* page = webkit_web_view_get_uri(shell->view_);
    const auto script = open_route_script(shell->config_.origins, page != nullptr ? page : "",
                                          g_variant_get_string(target, nullptr));
    if (!script) return;
    webkit_web_view_evaluate_javascript(shell->view_, script->c_str(), -1, nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

void GtkShell::close_window() {
    if (window_ != nullptr) gtk_widget_destroy(window_);
}

Outcome GtkShell::run(Bridge& bridge) {
    bridge_ = &bridge;
    make_context();
    make_view();
    make_window();
    webkit_web_view_load_uri(view_, config_.start_url.c_str());
    gtk_widget_show_all(window_);
    platform_.set_application(G_APPLICATION(app_.get()));
    const GObjectPtr<GSimpleAction> open_route(
        g_simple_action_new(kOpenRouteAction, G_VARIANT_TYPE_STRING));
    g_signal_connect(open_route.get(), "activate", G_CALLBACK(on_open_route), this);
    g_action_map_add_action(G_ACTION_MAP(app_.get()), G_ACTION(open_route.get()));

    // Another start of the program activates this one: show the window in front.
    const gulong activate =
        g_signal_connect(app_.get(), "activate", G_CALLBACK(+[](GApplication*, gpointer self) {
                             auto* shell = static_cast<GtkShell*>(self);
                             if (shell->window_ != nullptr)
                                 gtk_window_present(GTK_WINDOW(shell->window_));
                         }),
                         this);
    // Ended by the session or Ctrl+C: close the window the usual way, so its geometry is kept.
    const auto on_signal = +[](gpointer self) -> gboolean {
        static_cast<GtkShell*>(self)->close_window();
        return G_SOURCE_CONTINUE;
    };
    const guint on_term = g_unix_signal_add(SIGTERM, on_signal, this);
    const guint on_int = g_unix_signal_add(SIGINT, on_signal, this);
    // Test builds: WebDriver cannot drag files from a file manager, so a test injects the drop
    // through the application's "drop" action (uri-list, x, y) on the session bus.
    if (config_.automation) {
        const GObjectPtr<GSimpleAction> drop(g_simple_action_new("drop", G_VARIANT_TYPE("(sdd)")));
        g_signal_connect(drop.get(), "activate",
                         G_CALLBACK(+[](GSimpleAction*, GVariant* parameter, gpointer self) {
                             const char* uris = nullptr;
                             double x = 0;
                             double y = 0;
                             g_variant_get(parameter, "(&sdd)", &uris, &x, &y);
                             static_cast<GtkShell*>(self)->drops_->deliver(uris, x, y);
                         }),
                         this);
        g_action_map_add_action(G_ACTION_MAP(app_.get()), G_ACTION(drop.get()));
        // Recycling waits minutes of idle time: a test asks for it at once through "recycle"
        // (the page and the bridge still decide).
        const GObjectPtr<GSimpleAction> recycle(g_simple_action_new("recycle", nullptr));
        g_signal_connect(recycle.get(), "activate",
                         G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer self) {
                             auto* shell = static_cast<GtkShell*>(self);
                             if (shell->recycler_) shell->recycler_->check_now();
                         }),
                         this);
        g_action_map_add_action(G_ACTION_MAP(app_.get()), G_ACTION(recycle.get()));
    }
    g_application_run(G_APPLICATION(app_.get()), 0, nullptr);
    if (config_.automation) {
        g_action_map_remove_action(G_ACTION_MAP(app_.get()), "drop");
        g_action_map_remove_action(G_ACTION_MAP(app_.get()), "recycle");
    }
    g_source_remove(on_term);
    g_source_remove(on_int);
    g_signal_handler_disconnect(app_.get(), activate);
    g_action_map_remove_action(G_ACTION_MAP(app_.get()), kOpenRouteAction);
    platform_.set_application(nullptr);
    bridge_ = nullptr;
    return api::Done{};
}

}  // namespace
}  // namespace gtk

Started start_shell(ShellConfig config, int& argc, char**& argv) {
    g_set_application_name(config.app_name.c_str());
    if (!gtk_init_check(&argc, &argv)) {
        const char* display = g_getenv("DISPLAY");
        const char* wayland = g_getenv("WAYLAND_DISPLAY");
        if ((display == nullptr || *display == '\0') && (wayland == nullptr || *wayland == '\0')) {
            return api::failure("нет графического дисплея (не заданы DISPLAY и WAYLAND_DISPLAY)");
        }
        return api::failure(
            "не удалось подключиться к дисплею «" +
            std::string(display != nullptr && *display != '\0' ? display : wayland) + "»");
    }

    // The window's class is what desktop entries name in StartupWMClass; the installed icon
    // carries the application id's name.
    gdk_set_program_class(config.app_name.c_str());
    gtk_window_set_default_icon_name(config.app_id.c_str());

    // One instance per user session: a start while the program runs hands over to it.
    gtk::GObjectPtr<GtkApplication> app(
        gtk_application_new(config.app_id.c_str(), G_APPLICATION_DEFAULT_FLAGS));
    GApplication* application = G_APPLICATION(app.get());
    GError* raw_error = nullptr;
    if (!g_application_register(application, nullptr, &raw_error)) {
        const gtk::GErrorPtr error(raw_error);
        return api::failure("не удалось зарегистрировать приложение: " +
                            std::string(error->message));
    }
    if (g_application_get_is_remote(application)) {
        // Sends the running instance "activate" and leaves the bus the orderly way.
        g_application_run(application, 0, nullptr);
        return Started(HandedOver{});
    }
    return Started(std::make_unique<gtk::GtkShell>(std::move(config), std::move(app)));
}

}  // namespace tvrl::desktop
