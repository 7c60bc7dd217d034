// The object's presentation for a client: a PDF with the agency's price (never the owner's), the
// characteristics, photos, description and the chosen contacts.
#include <cmath>
#include <fstream>
#include <span>
#include <sstream>

#include "catalogue.hpp"
#include "endpoints.hpp"
#include "objects.hpp"
#include "pdf.hpp"

namespace tvrl::demo {
namespace {

// The label of a code from the server's vocabulary; nothing when the value is not a code.
std::string label_of(std::span<const codes::Labelled> table, const json& code) {
    // An attribute nobody set arrives as null, and get<std::string>() on a null would throw. The
    // empty text returned instead makes add() in characteristics drop the row.
    if (!code.is_string()) return {};
    return std::string(codes::label_of(table, code.get<std::string>()));
}

// 12500000 → "12 500 000"; fractions kept to one decimal with a comma ("54,3").
std::string number_text(double value) {
    // Rounding comes before the split so that a carry reaches the whole part: 9.96 becomes 10.0
    // and prints "10", where splitting first would leave a whole part of 9.
    const double rounded = std::round(value * 10) / 10;
    auto whole = static_cast<long long>(std::floor(std::fabs(rounded)));
    std::string digits = std::to_string(whole), grouped;
    // A space goes before a digit when the digits from it to the end are a multiple of three:
    // "12500000" has eight, so spaces land before i = 2 and i = 5. The i > 0 test keeps "500" from
    // starting with one.
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ' ';
        grouped += digits[i];
    }
    // The product can fall just under an integer in binary floating point, so it is rounded, not
    // cut, before its last digit is taken.
    const auto tenth = static_cast<int>(std::llround(std::fabs(rounded) * 10) % 10);
    if (tenth != 0) grouped += "," + std::to_string(tenth);
    // The sign is taken after rounding: -0.04 rounds to negative zero, which is not below 0, and
    // prints as "0".
    return (rounded < 0 ? "-" : "") + grouped;
}

// A value that is not a number gives no text at all, not a bare unit. The unit brings its own
// leading space.
std::string with_unit(const json& v, const char* unit) {
    return v.is_number() ? number_text(v.get<double>()) + unit : std::string();
}

// Without a numeric price there is no text, while a price of 0 still prints. A rent counts as
// monthly unless rentPeriod is "Daily", so one with no period set reads "в месяц"; 3500 with
// "Daily" gives "3 500 ₽ в сутки".
std::string price_text(const json& record, const json& attributes) {
    if (!record["price"].is_number()) return {};
    std::string text = number_text(record["price"].get<double>()) + " ₽";
    if (record["dealType"] == "Rent") {
        text += attributes.value("rentPeriod", json(nullptr)) == "Daily" ? " в сутки" : " в месяц";
    }
    return text;
}

// Builds the label and value pairs in the order of the add() calls; add() skips empty values, so
// most calls need no condition. Keys of `o` are read with [] on a const json and must be among the
// columns pdf() selects, while `a` may lack a key and is read through attr(), which gives null.
std::vector<std::pair<std::string, std::string>> characteristics(const json& o, const json& a) {
    std::vector<std::pair<std::string, std::string>> out;
    auto add = [&](const char* label, std::string value) {
        if (!value.empty()) out.emplace_back(label, std::move(value));
    };
    auto attr = [&](const char* key) { return a.value(key, json(nullptr)); };
    add("Тип", label_of(codes::property_type_labels, o["propertyType"]));
    add("Тип объекта", label_of(codes::commercial_labels, attr("commercialType")));
    add("Общая площадь", with_unit(o["totalArea"], " м²"));
    add("Жилая площадь", with_unit(attr("livingArea"), " м²"));
    add("Кухня", with_unit(attr("kitchenArea"), " м²"));
    add("Участок", with_unit(attr("landArea"), " сот."));
    add("Комнат", attr("isStudio") == true ? "студия" : with_unit(o["rooms"], ""));
    // Floor 5 of 9 prints "5 из 9". With no floor of its own the object shows just the number of
    // storeys, under a different label.
    if (o["floor"].is_number()) {
        add("Этаж",
            with_unit(o["floor"], "") +
                (o["floorsTotal"].is_number() ? " из " + with_unit(o["floorsTotal"], "") : ""));
    } else {
        add("Этажей", with_unit(o["floorsTotal"], ""));
    }
    add("Потолки", with_unit(attr("ceilingHeight"), " м"));
    // The year goes around number_text, which would group 1998 as "1 998".
    add("Год постройки",
        attr("buildYear").is_number() ? std::to_string(attr("buildYear").get<long long>()) : "");
    add("Ремонт", label_of(codes::renovation_labels, attr("renovation")));
    add("Материал дома", label_of(codes::building_labels, attr("buildingType")));
    add("Балкон", label_of(codes::balcony_labels, attr("balcony")));
    add("Санузел", label_of(codes::bathroom_labels, attr("bathroom")));
    add("Парковка", label_of(codes::parking_labels, attr("parking")));
    add("Тип участка", label_of(codes::lot_labels, attr("lotType")));
    if (attr("metroName").is_string()) {
        add("Метро",
            attr("metroName").get<std::string>() +
                (attr("metroTimeMin").is_number() ? ", " + with_unit(attr("metroTimeMin"), " мин")
                                                  : ""));
    }
    // The flag decides: an amount without it is not shown, and the flag without an amount prints
    // "требуется".
    if (attr("requiresDeposit") == true) {
        add("Залог", attr("depositAmount").is_number() ? with_unit(attr("depositAmount"), " ₽")
                                                       : "требуется");
    }
    std::string features;
    for (auto [key, label] : {std::pair{"isNewBuilding", "новостройка"},
                              {"haggle", "торг"},
                              {"mortgage", "ипотека"},
                              {"hasLift", "лифт"},
                              {"hasRubbishChute", "мусоропровод"}}) {
        if (attr(key) == true) features += (features.empty() ? "" : ", ") + std::string(label);
    }
    add("Особенности", features);
    return out;
}

// Fills the contact with the agency's details first and then lays the member's over them. With no
// member, or an id that has no row in users, the agency's name, phone and email therefore remain.
PdfContact contact_of(Connection& db, std::optional<std::int64_t> member) {
    PdfContact c;
    if (auto agency = db.row("SELECT name, contact_phone AS phone, contact_email AS email FROM "
                             "agency WHERE id = 1")) {
        c.agency = (*agency)["name"].get<std::string>();
        c.agency_phone = (*agency)["phone"].is_string() ? (*agency)["phone"] : "";
        c.phone = c.agency_phone;
        c.email = (*agency)["email"].is_string() ? (*agency)["email"] : "";
        c.name = c.agency;
    }
    if (!member) return c;
    auto row = db.row(
        "SELECT display_name AS name, job_title AS job, phone, email FROM users "
        "WHERE id = ?",
        {*member});
    if (!row) return c;
    c.name = (*row)["name"].get<std::string>();
    c.job_title = (*row)["job"].is_string() ? (*row)["job"] : "";
    // A member without a phone of their own is reached through the agency's.
    if ((*row)["phone"].is_string()) c.phone = (*row)["phone"];
    c.email = (*row)["email"].get<std::string>();
    return c;
}

// A file that cannot be opened gives an empty string, not an error; pdf() relies on that to skip
// it. Binary mode keeps image bytes from newline translation.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

Answer pdf(Request& request) {
    const std::int64_t id = request.path_id();
    const std::string contact = request.filter("contact").value_or("printer");
    // Checked before the database is touched; the two accepted values are the ones pdf_contact in
    // objects.cpp answers with.
    if (contact != "printer" && contact != "creator") {
        refuse(400,
               "Параметр contact должен быть printer (мои контакты) или creator (контакты "
               "автора).");
    }
    PdfListing listing;
    std::vector<std::string> photo_paths;
    request.db().with([&](Connection& db) {
        // The presentation goes out to clients like a listing does: it takes the right to publish.
        json head = require_on_object(db, request.user, "objects.publish", id);
        // The row is dereferenced unchecked because require_on_object has already refused an id
        // without an object. The owner's price is not selected, so nothing below can print it.
        auto o = *db.row(
            "SELECT title, property_type AS propertyType, deal_type AS dealType, price, "
            "total_area AS totalArea, rooms, floor, floors_total AS floorsTotal, description, "
            "address, attributes FROM objects WHERE id = ?",
            {id});
        const json attributes = o["attributes"].is_object() ? o["attributes"] : json::object();
        listing.title = o["title"].get<std::string>();
        listing.address = o["address"].is_string() ? o["address"] : "";
        listing.price = price_text(o, attributes);
        listing.kind = (o["dealType"] == "Rent" ? "Аренда · " : "Продажа · ") +
                       label_of(codes::property_type_labels, o["propertyType"]);
        listing.characteristics = characteristics(o, attributes);
        listing.description = o["description"].is_string() ? o["description"] : "";
        // The cover first, then the next three in their order.
        for (const auto& row :
             db.rows("SELECT path FROM object_photos WHERE object_id = ? ORDER BY is_cover DESC, "
                     "sort_order, id LIMIT 4",
                     {id})) {
            photo_paths.push_back(row["path"].get<std::string>());
        }
        // An object with no recorded author passes nullopt, which leaves contact_of with the
        // agency's details.
        listing.contact =
            contact_of(db, contact == "printer" ? std::optional(request.user.id)
                           : head["createdById"].is_number()
                               ? std::optional(head["createdById"].get<std::int64_t>())
                               : std::nullopt);
    });
    // Files are read after the database block has ended. A photo whose file is missing is left out
    // and the PDF is still made.
    for (const auto& path : photo_paths) {
        std::string bytes = read_file(request.files().root() / path);
        if (!bytes.empty()) listing.photos.push_back(std::move(bytes));
    }
    return Answer::file(render_listing_pdf(listing), "application/pdf",
                        "object-" + std::to_string(id) + ".pdf");
}

}  // namespace

void register_object_pdf(Router& router) {
    router.get(R"(/api/v1/objects/(\d+)/pdf)", pdf);
}

}  // namespace tvrl::demo
