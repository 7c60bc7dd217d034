/*
 * Builds the table entries for the page's native calls. Each entry has two stages: a decoder that
 * pulls the named arguments out of the call, and the action it returns, which uses the shared
 * ApiClient and turns the outcome into a reply. The two file transfers also pass through the
 * shared FileGrants object during decoding, so an ungranted path ends in a refusal and the network
 * is not touched.
 */
#include "commands/commands.hpp"

#include <filesystem>
#include <utility>

#include "api/utf16.hpp"

namespace tvrl::commands {

using desktop::Action;
using desktop::Arguments;
using desktop::computed;
using desktop::Json;
using desktop::RunsOn;
using desktop::to_reply;

namespace {

constexpr std::string_view kUnchosenUpload =
    "отправка файла запрещена: программа отправляет только файлы, выбранные в окне выбора файла "
    "или перетащенные в её окно";
constexpr std::string_view kUnchosenDownload =
    "сохранение файла запрещено: программа сохраняет только в файл, выбранный в окне сохранения";

// A refusal is an action that replies with a failure, not a thrown BadArguments. The lambda keeps
// only a view of the text, so pass something that outlives the call, as the constants above do.
Action refused(std::string_view text) {
    return computed([text] { return api::failure(std::string(text)); });
}

}  // namespace

std::vector<desktop::Operation> native_commands(std::shared_ptr<api::ApiClient> api,
                                                std::shared_ptr<desktop::FileGrants> files) {
    return {
        {"auth_status", RunsOn::MainThread,
         [api](const Arguments&) -> Action {
             return computed([api] { return Json(api->is_authenticated()); });
         }},
        {"login", RunsOn::Worker,
         [api](const Arguments& args) -> Action {
             // The strings are copied into the action because it runs later on a worker, while
             // Arguments only refers to the JSON of the call being decoded.
             return computed(
                 [api, email = args.string("email"), password = args.string("password")] {
                     return to_reply(api->login(email, password));
                 });
         }},
        {"logout", RunsOn::MainThread,
         [api](const Arguments&) -> Action {
             return computed([api] {
                 api->logout();
                 return Json(nullptr);
             });
         }},
        {"api_request", RunsOn::Worker,
         [api](const Arguments& args) -> Action {
             // The body is optional: a call without one sends null, while a missing method or path
             // stops the call.
             return computed([api, method = args.string("method"), path = args.string("path"),
                              body = args.value_or_null("body")] {
                 return to_reply(api->request(method, path, body));
             });
         }},
        {"api_upload", RunsOn::Worker,
         [api, files](const Arguments& args) -> Action {
             auto path = args.string("path");
             // The page names files in UTF-8, whatever the system spells them in.
             auto file = files->granted_read(api::path_from_utf8(args.string("filePath")));
             // Read before the grant result is looked at, so a call without "field" is reported as
             // a bad argument even when its file was not granted either.
             auto field = args.string("field");
             if (!file) return refused(kUnchosenUpload);
             // Exactly the path as the check read it: rewritten another way it may name another
             // file (mingw's lexically_normal turns a share's "\\server" into a path on the
             // current drive).
             return computed(
                 [api, path = std::move(path), file = std::move(*file), field = std::move(field)] {
                     return to_reply(api->upload(path, file, field));
                 });
         }},
        {"api_download", RunsOn::Worker,
         [api, files](const Arguments& args) -> Action {
             auto path = args.string("path");
             // Both names are decoded before the grant is asked for, so a call lacking either one
             // throws without reaching FileGrants.
             auto target = files->take_write(api::path_from_utf8(args.string("savePath")));
             if (!target) return refused(kUnchosenDownload);
             return computed([api, files, path = std::move(path), target = std::move(*target)] {
                 auto status = api->download(path, target);
                 // Recorded on success only, and before the status is moved into the reply.
                 if (status.ok()) files->written(target);
                 return to_reply(std::move(status));
             });
         }},
    };
}

}  // namespace tvrl::commands
