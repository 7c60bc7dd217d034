#pragma once
// The six native commands: each decodes its named arguments, calls one operation of the shared
// ApiClient and turns the outcome into the reply (a JSON value, or the error's display text).

#include <memory>
#include <vector>

#include "api/api_client.hpp"
#include "host/file_grants.hpp"
#include "host/operation.hpp"

namespace tvrl::commands {

// auth_status and logout run on the main thread; login, api_request, api_upload and api_download
// each on a worker of their own. api_upload reads and api_download writes only the files `files`
// grants; a download records what it wrote there.
std::vector<desktop::Operation> native_commands(std::shared_ptr<api::ApiClient> api,
                                                std::shared_ptr<desktop::FileGrants> files);

}  // namespace tvrl::commands
