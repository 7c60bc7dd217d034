#pragma once
// What the demo server's fuzz targets share: a backend on an in-memory database, and routes that
// read a body, a form, query filters, paging and a path id the way the endpoints do.

#include <array>
#include <filesystem>
#include <string_view>

#include "form.hpp"
#include "http.hpp"

namespace tvrl::demo::fuzz {

inline Backend& backend() {
    static Database db(":memory:");
    static const FileStore files(std::filesystem::temp_directory_path() / "tvrl-fuzz-files");
    static Backend shared{db, files, 900, 30};
    return shared;
}

inline constexpr std::array<std::string_view, 3> kCodes{"New", "InWork", "Closed"};

inline Answer read_form(Request& request) {
    const json body = request.body();
    Form form(body);
    form.required_text("title", "Название");
    form.text("note", "Заметка");
    form.email("email", "Email");
    form.phone("phone", "Телефон");
    form.id("officeId", "Офис");
    form.number("price", "Цена", 0, 1e12);
    form.flag("active", "Активен", false);
    form.code("status", "Статус", kCodes, "New");
    form.finish();
    return json{{"id", request.path_id()}};
}

inline Answer read_query(Request& request) {
    const Paging paging = request.paging();
    json echo{{"offset", paging.offset()}};
    if (auto text = request.filter("search")) echo["search"] = *text;
    if (auto id = request.id_filter("officeId")) echo["officeId"] = *id;
    if (auto code = request.code_filter("status", kCodes)) echo["status"] = *code;
    return paged(json::array({echo}), paging.size);
}

}  // namespace tvrl::demo::fuzz
