#include "platform/gtk/page_recycle.hpp"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/gtk/page_close.hpp"

namespace tvrl::desktop::gtk {

namespace {

std::string read_text(const std::string& path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::vector<long> children_of(long pid) {
    std::vector<long> children;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task/";
    GDir* dir = g_dir_open(tasks.c_str(), 0, nullptr);
    if (dir == nullptr) return children;
    while (const char* task = g_dir_read_name(dir)) {
        std::istringstream list(read_text(tasks + task + "/children"));
        for (long child = 0; list >> child;) children.push_back(child);
    }
    g_dir_close(dir);
    return children;
}

// Resident bytes from /proc/PID/status ("VmRSS:   123456 kB"); 0 when unreadable.
std::uint64_t resident_bytes(long pid) {
    const std::string status = read_text("/proc/" + std::to_string(pid) + "/status");
    const auto at = status.find("VmRSS:");
    if (at == std::string::npos) return 0;
    const auto digits = status.find_first_of("0123456789", at);
    std::uint64_t kib = 0;
    if (digits == std::string::npos ||
        std::from_chars(status.data() + digits, status.data() + status.size(), kib).ec !=
            std::errc{}) {
        return 0;
    }
    return kib * 1024;
}

// The page's web process is a child of this one, or a grandchild under WebKit's sandbox. With
// one view there is one, and a second only for a moment while a new one takes over: the larger
// counts.
std::uint64_t web_process_bytes() {
    std::uint64_t largest = 0;
    std::vector<long> queue = children_of(getpid());
    while (!queue.empty()) {
        const long pid = queue.back();
        queue.pop_back();
        // The kernel keeps 15 characters of the name.
        const std::string name = read_text("/proc/" + std::to_string(pid) + "/comm");
        if (name.starts_with("WebKitWebProces")) largest = std::max(largest, resident_bytes(pid));
        for (const long child : children_of(pid)) queue.push_back(child);
    }
    return largest;
}

}  // namespace

InputClock::InputClock(WebKitWebView* view) : last_(g_get_monotonic_time()) {
    g_signal_connect(view, "event", G_CALLBACK(on_event), this);
}

std::chrono::milliseconds InputClock::idle() const {
    return std::chrono::milliseconds((g_get_monotonic_time() - last_) / 1000);
}

gboolean InputClock::on_event(GtkWidget*, GdkEvent* event, gpointer self) {
    switch (gdk_event_get_event_type(event)) {
        case GDK_KEY_PRESS:
        case GDK_BUTTON_PRESS:
        case GDK_SCROLL:
        case GDK_MOTION_NOTIFY:
        case GDK_TOUCH_BEGIN:
            static_cast<InputClock*>(self)->last_ = g_get_monotonic_time();
            break;
        default:
            break;
    }
    return FALSE;
}

Recycler::Window page_recycle_window(WebKitWebView* view, const desktop::AppOrigins& origins,
                                     std::function<RecycleFacts()> host_facts) {
    return {
        .facts =
            [host_facts = std::move(host_facts)] {
                RecycleFacts facts = host_facts();
                facts.web_process_bytes = web_process_bytes();
                return facts;
            },
        .ask_page =
            [view, &origins](std::function<void(std::optional<bool>)> answer) {
                ask_app_page(view, origins, kRecycleRequestScript, std::move(answer));
            },
        .after = call_after,
        // The new process loads the same address, route included; the reload is not counted as
        // a crash (WebKit reports this end as asked for).
        .recycle =
            [view] {
                webkit_web_view_terminate_web_process(view);
                webkit_web_view_reload(view);
            },
    };
}

}  // namespace tvrl::desktop::gtk
