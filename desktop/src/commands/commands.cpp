#include "commands/commands.hpp"

#include <filesystem>
#include <utility>

namespace tvrl::commands {

using shell::Action;
using shell::Arguments;
using shell::computed;
using shell::Json;
using shell::Reply;
using shell::RunsOn;

namespace {

Reply from(const api::Result<Json>& result) {
    return result.ok() ? Reply::success(result.value())
                       : Reply::failure(result.error().display_text());
}

Reply from(const api::Status& status) {
    return status.ok() ? Reply::success(nullptr) : Reply::failure(status.error().display_text());
}

}  // namespace

std::vector<shell::Operation> native_commands(std::shared_ptr<api::ApiClient> api,
                                              std::shared_ptr<desktop::DownloadedFiles> downloads) {
    return {
        {"auth_status", RunsOn::MainThread,
         [api](const Arguments&) -> Action {
             return computed([api] { return Reply::success(api->is_authenticated()); });
         }},
        {"login", RunsOn::Worker,
         [api](const Arguments& args) -> Action {
             return computed(
                 [api, email = args.string("email"), password = args.string("password")] {
                     return from(api->login(email, password));
                 });
         }},
        {"logout", RunsOn::MainThread,
         [api](const Arguments&) -> Action {
             return computed([api] {
                 api->logout();
                 return Reply::success(nullptr);
             });
         }},
        {"api_request", RunsOn::Worker,
         [api](const Arguments& args) -> Action {
             return computed([api, method = args.string("method"), path = args.string("path"),
                              body = args.value_or_null("body")] {
                 return from(api->request(method, path, body));
             });
         }},
        {"api_upload", RunsOn::Worker,
         [api](const Arguments& args) -> Action {
             return computed([api, path = args.string("path"), file = args.string("filePath"),
                              field = args.string("field")] {
                 return from(api->upload(path, std::filesystem::path(file), field));
             });
         }},
        {"api_download", RunsOn::Worker,
         [api, downloads](const Arguments& args) -> Action {
             return computed([api, downloads, path = args.string("path"),
                              target = std::filesystem::path(args.string("savePath"))] {
                 auto status = api->download(path, target);
                 if (status.ok()) downloads->remember(target);
                 return from(status);
             });
         }},
    };
}

}  // namespace tvrl::commands
