#pragma once
// One table of content types by file extension: for the files the host serves to the web view
// and for the files it uploads.

#include <string_view>

namespace tvrl::api {

// By the last extension of the path's file name (the whole name when it has no dot),
// case-insensitive; "application/octet-stream" for an extension the table does not know.
std::string_view content_type_for(std::string_view path);

}  // namespace tvrl::api
