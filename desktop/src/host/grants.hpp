#pragma once
// What the page may call, which URLs it may hand to the system, and which origins count as the
// app's own. Everything not listed here is refused.

#include <string>
#include <string_view>
#include <vector>

namespace tvrl::desktop {

// The six commands and the six shell operations, by the names the page uses.
bool is_granted(std::string_view operation);
const std::vector<std::string_view>& granted_operations();

// `plugin:opener|open_url` takes only http, https, mailto and tel URLs.
bool is_openable_url(std::string_view url);

// "scheme://host[:port]" of a URL, lower-cased; empty when the URL has no such origin.
std::string origin_of(std::string_view url);

// The origins whose pages are the app: its own scheme, and the dev server in development builds.
class AppOrigins {
  public:
    explicit AppOrigins(std::vector<std::string> origins) : origins_(std::move(origins)) {}
    bool contains(std::string_view url) const;
    const std::vector<std::string>& list() const { return origins_; }

  private:
    std::vector<std::string> origins_;
};

}  // namespace tvrl::desktop
