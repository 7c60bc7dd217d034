#pragma once
// Files dragged from the file manager into the window. The toolkit hands over the drop as a
// text/uri-list (GTK) or as the files' paths (Windows); only local files count, and the paths
// granted are exactly those dropped, as if the open dialog had returned them. The page is told
// which paths landed at which point of the view and decides itself whether a drop target lies
// there.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/file_grants.hpp"

namespace tvrl::desktop {

// More than this many files, or a list longer than this, is not a drop a person made.
inline constexpr std::size_t kMaxDroppedFiles = 100;
inline constexpr std::size_t kMaxUriListBytes = 1 << 20;
inline constexpr std::size_t kMaxDroppedPathBytes = 4096;

// The local paths of a text/uri-list: `file:` URIs without a host (or with "localhost"),
// percent-decoded, absolute, valid UTF-8. Comment lines are skipped; any other URI (a web
// address, a file on another host, an escaped NUL or "/" trick that does not decode to a plain
// path) is left out.
std::vector<std::string> local_paths(std::string_view uri_list);

struct Drop {
    std::vector<std::string> paths;
    double x = 0;  // in the view's own pixels, as the page's client coordinates
    double y = 0;
};

// Grants what a drop carried and returns the script that tells the page, or nothing when the
// drop carried no local file (then nothing is granted and the page is not told).
class DropReceiver {
  public:
    explicit DropReceiver(std::shared_ptr<FileGrants> files) : files_(std::move(files)) {}
    std::optional<std::string> receive(std::string_view uri_list, double x, double y);
    // The same for a toolkit that hands over the dropped files' paths themselves (Windows'
    // CF_HDROP): `paths` are local, absolute, UTF-8, at most kMaxDroppedFiles.
    std::optional<std::string> receive_paths(std::vector<std::string> paths, double x, double y);

  private:
    std::shared_ptr<FileGrants> files_;
};

// `window.dispatchEvent(new CustomEvent("tvrl-drop", {detail: {paths, x, y}}))`, the data as
// JSON text that cannot end the script early.
std::string drop_script(const Drop& drop);

}  // namespace tvrl::desktop
