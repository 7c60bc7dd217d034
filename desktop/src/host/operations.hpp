#pragma once
// The six shell operations the page calls by name: file dialogs, message box, opener and the
// desktop notification.

#include <memory>
#include <vector>

#include "host/file_grants.hpp"
#include "host/operation.hpp"
#include "host/platform.hpp"

namespace tvrl::desktop {

// `platform` must outlive the returned operations (it lives as long as the shell). What the file
// dialogs return is granted in `files`; open_path opens only what a download wrote.
std::vector<Operation> shell_operations(Platform& platform, std::shared_ptr<FileGrants> files);

OpenDialogOptions decode_open_options(const Arguments& args);
SaveDialogOptions decode_save_options(const Arguments& args);

}  // namespace tvrl::desktop
