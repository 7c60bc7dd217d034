#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tvrl::demo {

// Whose contacts close the presentation.
struct PdfContact {
    std::string name;
    std::string job_title;
    std::string phone;
    std::string email;
    std::string agency;
    std::string agency_phone;
};

// What a listing's presentation shows, as text already worded for the reader.
struct PdfListing {
    std::string title;
    std::string address;
    // e.g. "12 500 000 ₽" or "45 000 ₽ в месяц"; empty: "Цена по запросу"
    std::string price;
    std::string kind;  // e.g. "Продажа · Квартира"
    std::vector<std::pair<std::string, std::string>> characteristics;  // label, value
    std::vector<std::string> photos;  // image bytes; the first is the cover
    std::string description;
    PdfContact contact;
};

// An A4 PDF of the listing, drawn with cairo and pango (Cyrillic text, pictures of any type the
// image loader reads; a picture it cannot read is left out). Long descriptions continue on
// further pages.
std::string render_listing_pdf(const PdfListing& listing);

}  // namespace tvrl::demo
