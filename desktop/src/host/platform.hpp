#pragma once
// The platform seam: what a host on GTK (today) or WebView2 (later) provides to the shared IPC
// plumbing. Every outcome crosses the seam as a value: a Reply, or an Outcome (done or a text).

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/notification.hpp"
#include "host/reply.hpp"

namespace tvrl::desktop {

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;  // without dots
};

struct OpenDialogOptions {
    bool multiple = false;
    std::vector<FileFilter> filters;
};

struct SaveDialogOptions {
    std::optional<std::string> default_path;
    std::vector<FileFilter> filters;
};

// Runs a task on the main thread; callable from any thread.
using MainThreadPost = std::function<void(std::function<void()>)>;

class Platform {
  public:
    virtual ~Platform() = default;

    // Each completes with null when cancelled; otherwise a path, or an array of paths when
    // `multiple` is set.
    virtual void open_dialog(const OpenDialogOptions& options, Completion done) = 0;
    virtual void save_dialog(const SaveDialogOptions& options, Completion done) = 0;
    // A modal box with the text and an OK button; completes with null when closed.
    virtual void message(const std::string& text, Completion done) = 0;

    // Hand a URL or a local file to the system's default handler.
    virtual Outcome open_url(const std::string& url) = 0;
    virtual Outcome open_path(const std::string& path) = 0;

    // Shows a desktop notification in the system's own look; a click brings the window forward
    // and hands `route` to the page.
    virtual Outcome notify(const Notification& notification) = 0;

    virtual MainThreadPost main_thread_post() = 0;
};

}  // namespace tvrl::desktop
