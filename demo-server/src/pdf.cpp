/*
 * Lays out a property listing as an A4 PDF and returns its bytes. Cairo streams the document into
 * a string, while Writer keeps a cursor that moves down the page and opens new pages as needed.
 * The draw functions each add one section through the same Writer, so the order of their calls is
 * the order on paper. Flowing text breaks between lines, while pictures and table rows reserve
 * their height first. Drawing errors are collected by cairo and checked once at the end.
 */
#include "pdf.hpp"

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "images.hpp"

namespace tvrl::demo {
namespace {

constexpr double kPageWidth = 595.276;  // A4 in points
constexpr double kPageHeight = 841.890;
constexpr double kMargin = 42;
constexpr double kContentWidth = kPageWidth - 2 * kMargin;
constexpr const char* kFont = "DejaVu Sans";

struct Colour {
    double r, g, b;
};
constexpr Colour kInk{0.09, 0.13, 0.20};
constexpr Colour kMuted{0.42, 0.47, 0.55};
constexpr Colour kAccent{0.16, 0.39, 0.86};
constexpr Colour kRule{0.85, 0.88, 0.92};

// Runs whenever cairo has output ready, including while the surface is being finished, so the
// string must outlive the surface.
cairo_status_t append_to_string(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

struct LayoutUnref {
    void operator()(PangoLayout* layout) const { g_object_unref(layout); }
};
struct FontFree {
    void operator()(PangoFontDescription* font) const { pango_font_description_free(font); }
};

// Draws top to bottom, starting a new page when the next piece does not fit.
class Writer {
  public:
    // Borrows the context, which must outlive the Writer.
    explicit Writer(cairo_t* cr) : cr_(cr) {}

    double y() const { return y_; }
    double room() const { return kPageHeight - kMargin - y_; }
    void skip(double points) { y_ += points; }

    void new_page() {
        // Emits the finished page and continues on an empty one; the cursor has to go back to the
        // top margin with it.
        cairo_show_page(cr_);
        y_ = kMargin;
    }
    void ensure(double height) {
        // At the top of a page nothing is gained by breaking, so a piece taller than a whole page
        // does not leave a blank one behind. A cover of 260 points moves on once y passes 539.89.
        if (height > room() && y_ > kMargin) new_page();
    }

    // Text wrapped to `width`, line by line so that a long text flows onto the next page.
    void text(const std::string& content, double size, bool bold, Colour colour,
              double width = kContentWidth, double x = kMargin) {
        auto layout = make_layout(content, size, bold, width);
        cairo_set_source_rgb(cr_, colour.r, colour.g, colour.b);
        const int lines = pango_layout_get_line_count(layout.get());
        for (int i = 0; i < lines; ++i) {
            PangoLayoutLine* line = pango_layout_get_line_readonly(layout.get(), i);
            PangoRectangle logical;
            // The rectangle is relative to the baseline, so its y is normally negative: -10240
            // Pango units are a baseline 10 points below the top of the line.
            pango_layout_line_get_extents(line, nullptr, &logical);
            const double height = static_cast<double>(logical.height) / PANGO_SCALE;
            const double baseline = static_cast<double>(-logical.y) / PANGO_SCALE;
            // The check is made for each line, so a paragraph may start on one page and end on the
            // next.
            if (height > room()) {
                new_page();
                cairo_set_source_rgb(cr_, colour.r, colour.g, colour.b);
            }
            cairo_move_to(cr_, x, y_ + baseline);
            pango_cairo_show_layout_line(cr_, line);
            y_ += height;
        }
    }

    // The height the text takes when wrapped to `width`.
    double measure(const std::string& content, double size, bool bold, double width) {
        // Uses the same layout settings as the drawing methods, so the result matches text drawn
        // with the same size, weight and width.
        auto layout = make_layout(content, size, bold, width);
        int w = 0, h = 0;
        pango_layout_get_size(layout.get(), &w, &h);
        return static_cast<double>(h) / PANGO_SCALE;
    }

    // Text at a fixed place, not moving the cursor.
    void text_at(const std::string& content, double size, bool bold, Colour colour, double x,
                 double top, double width) {
        auto layout = make_layout(content, size, bold, width);
        cairo_set_source_rgb(cr_, colour.r, colour.g, colour.b);
        // Here top is the upper edge of the layout, not a baseline. No page break is checked, so
        // the caller must reserve the room first.
        cairo_move_to(cr_, x, top);
        pango_cairo_show_layout(cr_, layout.get());
    }

    void rule() {
        cairo_set_source_rgb(cr_, kRule.r, kRule.g, kRule.b);
        cairo_set_line_width(cr_, 0.8);
        cairo_move_to(cr_, kMargin, y_);
        cairo_line_to(cr_, kPageWidth - kMargin, y_);
        cairo_stroke(cr_);
    }

    void heading(const std::string& title) {
        // Asks for more than the heading itself uses, so that a title is not left alone at the
        // foot of a page.
        ensure(60);
        skip(14);
        text(title, 13, true, kInk);
        skip(4);
        rule();
        skip(8);
    }

    bool picture(const std::string& bytes, double x, double top, double width, double height) {
        // Leaves the cursor alone; callers skip the height only when this returns true, so an
        // undecodable picture leaves no hole.
        return paint_cover(cr_, bytes, x, top, width, height);
    }

  private:
    std::unique_ptr<PangoLayout, LayoutUnref> make_layout(const std::string& content, double size,
                                                          bool bold, double width) {
        std::unique_ptr<PangoLayout, LayoutUnref> layout(pango_cairo_create_layout(cr_));
        std::unique_ptr<PangoFontDescription, FontFree> font(pango_font_description_new());
        pango_font_description_set_family(font.get(), kFont);
        // An absolute size is in device units, which are points on this surface, so the text does
        // not depend on a font resolution setting.
        pango_font_description_set_absolute_size(font.get(), size * PANGO_SCALE);
        pango_font_description_set_weight(font.get(),
                                          bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
        pango_layout_set_font_description(layout.get(), font.get());
        pango_layout_set_width(layout.get(), static_cast<int>(width * PANGO_SCALE));
        // Breaks inside a word when it is wider than the line, so a long address or unspaced text
        // cannot run off the page.
        pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
        // Plain text: what the agency typed is never read as markup.
        pango_layout_set_text(layout.get(), content.data(), static_cast<int>(content.size()));
        return layout;
    }

    cairo_t* cr_;
    // Distance in points from the top of the page to the top of the next piece.
    double y_ = kMargin;
};

void draw_photos(Writer& w, const std::vector<std::string>& photos) {
    if (photos.empty()) return;
    constexpr double cover_height = 260;
    // Room is reserved before decoding, so a cover that then fails may still have started a new
    // page.
    w.ensure(cover_height);
    if (w.picture(photos.front(), kMargin, w.y(), kContentWidth, cover_height)) {
        w.skip(cover_height + 8);
    }
    constexpr double gap = 8;
    // Three pictures and two gaps fill the content width: (511.276 - 16) / 3 is about 165.1 points
    // each, and about 112.3 high.
    constexpr double small_width = (kContentWidth - 2 * gap) / 3;
    constexpr double small_height = small_width * 0.68;
    // The subtraction cannot wrap, because an empty list has already returned. Only photos 1 to 3
    // are tried; a later one does not replace one that fails.
    const std::size_t extra = std::min<std::size_t>(photos.size() - 1, 3);
    if (extra == 0) return;
    w.ensure(small_height);
    std::size_t drawn = 0;
    for (std::size_t i = 1; i <= extra; ++i) {
        // The place depends on how many were drawn, not on the index: if photo 1 is unreadable,
        // photo 2 takes the leftmost place.
        if (w.picture(photos[i], kMargin + static_cast<double>(drawn) * (small_width + gap), w.y(),
                      small_width, small_height)) {
            ++drawn;
        }
    }
    if (drawn > 0) w.skip(small_height + 4);
}

void draw_characteristics(Writer& w, const PdfListing& listing) {
    if (listing.characteristics.empty()) return;
    w.heading("Характеристики");
    // Two columns of "label — value" pairs.
    constexpr double column = kContentWidth / 2;
    constexpr double label_width = 120;
    // Each pass handles one row of two pairs; with an odd count the last row has only its left
    // cell.
    for (std::size_t i = 0; i < listing.characteristics.size(); i += 2) {
        double row_height = 0;
        for (std::size_t k = i; k < i + 2 && k < listing.characteristics.size(); ++k) {
            row_height = std::max(row_height, w.measure(listing.characteristics[k].second, 10,
                                                        false, column - label_width - 12));
        }
        // Done before either cell is drawn, because text_at cannot break a page and both cells
        // must start at the same height.
        w.ensure(row_height + 4);
        for (std::size_t k = i; k < i + 2 && k < listing.characteristics.size(); ++k) {
            // The left cell starts at 42 points and the right one at about 297.6.
            const double x = kMargin + static_cast<double>(k - i) * column;
            const auto& [label, value] = listing.characteristics[k];
            w.text_at(label, 10, false, kMuted, x, w.y(), label_width - 6);
            w.text_at(value, 10, true, kInk, x + label_width, w.y(), column - label_width - 12);
        }
        w.skip(row_height + 4);
    }
}

// This section is drawn for every listing, and only the name is printed without a check. The
// agency's phone appears only together with its name.
void draw_contact(Writer& w, const PdfContact& c) {
    w.heading("Контакты");
    w.text(c.name, 12, true, kInk);
    if (!c.job_title.empty()) w.text(c.job_title, 10, false, kMuted);
    w.skip(4);
    if (!c.phone.empty()) w.text("Телефон: " + c.phone, 11, false, kInk);
    if (!c.email.empty()) w.text("Email: " + c.email, 11, false, kInk);
    if (!c.agency.empty()) {
        w.skip(4);
        w.text(c.agency + (c.agency_phone.empty() ? "" : ", " + c.agency_phone), 10, false, kMuted);
    }
}

}  // namespace

std::string render_listing_pdf(const PdfListing& listing) {
    // Declared before the surface so that it is destroyed after it; cairo may still write here
    // while the surface is released, for instance when an exception unwinds.
    std::string out;
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_pdf_surface_create_for_stream(append_to_string, &out, kPageWidth, kPageHeight),
        cairo_surface_destroy);
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, listing.title.c_str());
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "TVRL");
    {
        std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()),
                                                              cairo_destroy);
        Writer w(cr.get());
        if (!listing.contact.agency.empty()) {
            w.text(listing.contact.agency, 9, false, kMuted);
            w.skip(6);
        }
        w.text(listing.title, 20, true, kInk);
        w.skip(4);
        if (!listing.address.empty()) w.text(listing.address, 11, false, kMuted);
        w.skip(10);
        w.text(listing.price.empty() ? "Цена по запросу" : listing.price, 18, true, kAccent);
        if (!listing.kind.empty()) w.text(listing.kind, 10, false, kMuted);
        w.skip(12);
        draw_photos(w, listing.photos);
        draw_characteristics(w, listing);
        if (!listing.description.empty()) {
            w.heading("Описание");
            w.text(listing.description, 10.5, false, kInk);
        }
        draw_contact(w, listing.contact);
        // A cairo context keeps its first error and ignores later drawing, so one check here
        // covers all the sections above.
        if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) {
            throw std::runtime_error(std::string("PDF: ") +
                                     cairo_status_to_string(cairo_status(cr.get())));
        }
    }
    // Writes out the last page and the end of the document; until then the string is not a
    // complete PDF.
    cairo_surface_finish(surface.get());
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        throw std::runtime_error("PDF не собран");
    }
    return out;
}

}  // namespace tvrl::demo
