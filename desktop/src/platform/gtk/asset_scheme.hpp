#pragma once
// Answers one request of the app's custom URI scheme from the embedded asset table. The client's
// shell and the benchmark's bare host both serve their pages through this one function.

#include <webkit2/webkit2.h>

#include "host/assets.hpp"

namespace tvrl::desktop::gtk {

void serve_asset(WebKitURISchemeRequest* request, const desktop::AssetTable& assets);

}  // namespace tvrl::desktop::gtk
