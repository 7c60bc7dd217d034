// How the host reads a server's answer, three ways, on the answers that matter: a 200,000-key
// object (2.3 MB), 16 MiB of empty objects in an array, and an ordinary page of a list. Prints a
// Markdown table: median time of the runs and the most heap in use at once beyond the text.
//   the library's ordered tree: nlohmann::ordered_json::parse, then dump (how answers were read)
//   indexed tree: api::parse_json (keys indexed while the tree is built), then dump
//   check and pass on: api::JsonText::checked, the server's own text handed on (how they are read)
// Usage: tvrl-bench-json [ROUNDS]   (default 5; the library's tree runs once on the big object)
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "api/json.hpp"

namespace {

std::atomic<std::size_t> in_use{0};
std::atomic<std::size_t> peak{0};

void note_allocated(void* p) {
    const std::size_t now = in_use += malloc_usable_size(p);
    std::size_t seen = peak.load();
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
}

}  // namespace

void* operator new(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    note_allocated(p);
    return p;
}
void operator delete(void* p) noexcept {
    if (p == nullptr) return;
    in_use -= malloc_usable_size(p);
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    operator delete(p);
}

namespace {

using tvrl::api::Json;

std::string many_keys(int count) {
    std::string text = "{";
    for (int i = 0; i < count; ++i) {
        text += "\"key" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    }
    text.back() = '}';
    return text;
}

std::string empty_objects(std::size_t bytes) {
    std::string text = "[";
    while (text.size() + 3 < bytes) text += "{},";
    text.back() = ']';
    return text;
}

// Twenty listings as the object list shows them.
std::string list_page() {
    std::string text = R"({"items":[)";
    for (int i = 0; i < 20; ++i) {
        if (i > 0) text += ",";
        text +=
            R"({"id":)" + std::to_string(1000 + i) +
            R"(,"title":"2-комн. квартира, 54 м²","address":{"city":"Москва","street":"ул. Тверская","house":")" +
            std::to_string(i) +
            R"("},"status":"Active","type":"Flat","dealType":"Sale","price":12500000,"area":54.2,"rooms":2,"floor":7,"floors":12,"managerId":3,"photos":[{"id":1,"url":"https://files.example/p/1.jpg","isCover":true}],"createdAt":"2026-12-01T10:00:00Z","updatedAt":"2026-12-10T08:30:00Z"})";
    }
    return text + R"(],"total":6000})";
}

struct Measure {
    double median_ms;
    double peak_mib;
};

// The text is the input, already in memory; what a way costs is the time and the heap it adds.
Measure measure(const std::string& text, const std::function<std::size_t(const std::string&)>& way,
                int rounds) {
    std::vector<double> times;
    std::size_t most = 0;
    for (int i = 0; i < rounds; ++i) {
        const std::size_t before = in_use.load();
        peak = before;
        const auto start = std::chrono::steady_clock::now();
        volatile std::size_t out = way(text);
        (void)out;
        const auto took = std::chrono::steady_clock::now() - start;
        times.push_back(std::chrono::duration<double, std::milli>(took).count());
        most = std::max(most, peak.load() - before);
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], static_cast<double>(most) / (1024.0 * 1024.0)};
}

std::size_t library_tree(const std::string& text) {
    return Json::parse(text, nullptr, false).dump().size();
}
std::size_t indexed_tree(const std::string& text) {
    return tvrl::api::dump_lossy(tvrl::api::parse_json(text)).size();
}
std::size_t check_and_pass(const std::string& text) {
    return tvrl::api::JsonText::checked(text)->text().size();
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    struct Input {
        const char* name;
        std::string text;
        int library_rounds;
    };
    const std::vector<Input> inputs{
        {"list page, 20 listings", list_page(), rounds},
        {"200,000 keys in one object", many_keys(200000), 1},
        {"16 MiB of [{},{},…]", empty_objects(std::size_t{16} << 20), rounds},
    };
    std::printf(
        "| answer | size | the library's ordered tree | indexed tree | check and pass on |\n");
    std::printf("|---|---|---|---|---|\n");
    for (const auto& input : inputs) {
        const auto library = measure(input.text, library_tree, input.library_rounds);
        const auto indexed = measure(input.text, indexed_tree, rounds);
        const auto checked = measure(input.text, check_and_pass, rounds);
        std::printf(
            "| %s | %.2f MB | %.1f ms, %.1f MiB | %.1f ms, %.1f MiB | %.1f ms, %.1f MiB |\n",
            input.name, static_cast<double>(input.text.size()) / 1e6, library.median_ms,
            library.peak_mib, indexed.median_ms, indexed.peak_mib, checked.median_ms,
            checked.peak_mib);
        std::fflush(stdout);
    }
    return 0;
}
