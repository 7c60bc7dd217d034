/*
 * Builds the table of shell operations: dialogs, the opener and notifications. An entry works in
 * two stages: decoding checks the arguments and returns an action that holds what it needs, and
 * the action later calls the platform and completes the reply. FileGrants links the entries to
 * each other and to the downloads: dialog answers add grants, and opening a path asks whether a
 * download wrote it. The platform must outlive the table and its actions, which keep a plain
 * pointer to it.
 */
#include "host/operations.hpp"

#include <utility>

#include "api/utf16.hpp"
#include "host/grants.hpp"
#include "host/notification.hpp"

namespace tvrl::desktop {

namespace {

// A missing or null "filters" means no filters, while one malformed entry rejects the whole call.
// The code after each args.fail relies on it not returning.
std::vector<FileFilter> decode_filters(const Arguments& args, const Json& options) {
    std::vector<FileFilter> filters;
    const auto it = options.find("filters");
    if (it == options.end() || it->is_null()) return filters;
    if (!it->is_array()) args.fail("«filters» должен быть массивом");
    for (const auto& item : *it) {
        const auto name = item.find("name");
        const auto extensions = item.find("extensions");
        // find on a JSON value that is not an object returns end() instead of throwing, so the
        // type can be checked after the lookups. The iterators are dereferenced only once they are
        // known not to be end().
        if (!item.is_object() || name == item.end() || !name->is_string() ||
            extensions == item.end() || !extensions->is_array()) {
            args.fail("фильтр должен содержать строку «name» и массив «extensions»");
        }
        FileFilter filter{name->get<std::string>(), {}};
        for (const auto& extension : *extensions) {
            if (!extension.is_string()) args.fail("расширения фильтра должны быть строками");
            filter.extensions.push_back(extension.get<std::string>());
        }
        filters.push_back(std::move(filter));
    }
    return filters;
}

}  // namespace

OpenDialogOptions decode_open_options(const Arguments& args) {
    const Json& options = args.object("options");
    const auto multiple = options.find("multiple");
    if (multiple != options.end() && !multiple->is_null() && !multiple->is_boolean()) {
        args.fail("«multiple» должен быть логическим");
    }
    // Absent, null and false all mean that a single file is chosen.
    return {multiple != options.end() && multiple->is_boolean() && multiple->get<bool>(),
            decode_filters(args, options)};
}

SaveDialogOptions decode_save_options(const Arguments& args) {
    const Json& options = args.object("options");
    SaveDialogOptions out{std::nullopt, decode_filters(args, options)};
    const auto path = options.find("defaultPath");
    if (path != options.end() && !path->is_null()) {
        if (!path->is_string()) args.fail("«defaultPath» должен быть строкой");
        out.default_path = path->get<std::string>();
    }
    return out;
}

std::vector<Operation> shell_operations(Platform& platform, std::shared_ptr<FileGrants> files) {
    Platform* shell = &platform;
    return {
        {"plugin:dialog|open", RunsOn::MainThread,
         [shell, files](const Arguments& args) -> Action {
             // The options are decoded while the action is being built, so bad arguments throw
             // before a dialog appears.
             return [shell, files, options = decode_open_options(args)](Completion done) {
                 shell->open_dialog(options, [files, done = std::move(done)](Reply reply) {
                     // The grant is recorded before the reply goes out, because the page may ask
                     // for the file as soon as it has the path.
                     if (reply.ok()) files->chosen_to_read(reply.value().tree());
                     done(std::move(reply));
                 });
             };
         }},
        {"plugin:dialog|save", RunsOn::MainThread,
         [shell, files](const Arguments& args) -> Action {
             return [shell, files, options = decode_save_options(args)](Completion done) {
                 shell->save_dialog(options, [files, done = std::move(done)](Reply reply) {
                     // Same order as for reading, but this grant is spent by the first take_write.
                     if (reply.ok()) files->chosen_to_write(reply.value().tree());
                     done(std::move(reply));
                 });
             };
         }},
        {"plugin:dialog|message", RunsOn::MainThread,
         [shell](const Arguments& args) -> Action {
             return [shell, text = args.string("message")](Completion done) {
                 shell->message(text, std::move(done));
             };
         }},
        {"plugin:opener|open_url", RunsOn::MainThread,
         [shell](const Arguments& args) -> Action {
             auto url = args.string("url");
             if (!is_openable_url(url)) {
                 // A refused address is not treated as a bad argument: decoding succeeds, and the
                 // action answers with a failure without calling the platform.
                 return computed([] {
                     return api::failure(
                         "открытие адреса запрещено: допускаются только ссылки http, https, "
                         "mailto и tel");
                 });
             }
             return computed([shell, url] { return to_reply(shell->open_url(url)); });
         }},
        {"plugin:opener|open_path", RunsOn::MainThread,
         [shell, files](const Arguments& args) -> Action {
             // The check runs at decoding, and the action captures the resolved path it returned,
             // so the page's own spelling does not reach open_path.
             auto file = files->openable(api::path_from_utf8(args.string("path")));
             if (!file) {
                 return computed([] {
                     return api::failure(
                         "открытие файла запрещено: программа открывает только файлы, "
                         "сохранённые ею в этом сеансе");
                 });
             }
             return computed(
                 [shell, path = api::utf8_of(*file)] { return to_reply(shell->open_path(path)); });
         }},
        {"plugin:notification|notify", RunsOn::MainThread,
         [shell](const Arguments& args) -> Action {
             // The capture runs decode_notification when the action is built, not when it is
             // called, so a bad route or an empty title fails before notify.
             return computed([shell, notification = decode_notification(args)] {
                 return to_reply(shell->notify(notification));
             });
         }},
    };
}

}  // namespace tvrl::desktop
