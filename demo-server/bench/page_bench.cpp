// How fast the demo server answers one page of a list on loopback (goal: median under 5 ms for
// a page of 20 records, 20 ms for clients found by phone digits). Starts the real executable on a
// fresh data folder with the options given (e.g. `--scale 100`), signs in, and times repeated
// requests over one keep-alive connection.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "server_process.hpp"

namespace {

using tvrl::demo::testkit::ServerProcess;

struct Figures {
    double median_ms;
    double p95_ms;
};

Figures measure(httplib::Client& http, const std::string& path, const httplib::Headers& headers,
                int rounds) {
    std::vector<double> samples;
    samples.reserve(static_cast<std::size_t>(rounds));
    for (int i = 0; i < rounds + 50; ++i) {
        const auto start = std::chrono::steady_clock::now();
        auto r = http.Get(path, headers);
        const auto end = std::chrono::steady_clock::now();
        if (!r || r->status != 200) {
            std::fprintf(stderr, "%s failed\n", path.c_str());
            std::exit(1);
        }
        if (i >= 50) {  // the first requests warm the connection and SQLite's page cache
            samples.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        }
    }
    std::sort(samples.begin(), samples.end());
    return {samples[samples.size() / 2], samples[samples.size() * 95 / 100]};
}

struct Probe {
    const char* path;
    double goal_ms;  // the median must stay under it; 0 for none
};

}  // namespace

int main(int argc, char** argv) {
    ServerProcess server(std::vector<std::string>(argv + 1, argv + argc));
    tvrl::demo::testkit::ApiClient api(server.port());
    const std::string token = api.login("owner@tvrl-demo.ru")["accessToken"].get<std::string>();
    const httplib::Headers headers{{"Authorization", "Bearer " + token}};
    httplib::Client http("127.0.0.1", server.port());
    http.set_keep_alive(true);
    http.set_tcp_nodelay(true);  // as libcurl, the desktop client's HTTP library, does

    constexpr int rounds = 1000;
    std::printf("demo server, %d requests each, loopback, keep-alive\n", rounds);
    std::printf("%-68s %10s %10s %10s\n", "request", "median ms", "p95 ms", "goal ms");
    bool goal_met = true;
    // The first pages are what the list screens ask for when they open.
    for (const Probe& probe : {
             Probe{"/api/v1/objects?page=1&pageSize=20", 5},
             Probe{"/api/v1/leads?page=1&pageSize=20", 5},
             Probe{"/api/v1/calls?page=1&pageSize=20", 5},
             Probe{"/api/v1/leads?page=3&pageSize=20", 5},
             Probe{"/api/v1/leads?status=InProgress&page=1&pageSize=20", 5},
             Probe{"/api/v1/objects?page=2&pageSize=20", 5},
             Probe{"/api/v1/objects?type=Apartment&deal=Sale&page=1&pageSize=20", 5},
             Probe{"/api/v1/objects?q=%D0%BA%D1%80%D0%B0%D1%81%D0%BD&page=1&pageSize=20", 5},
             Probe{"/api/v1/clients?q=918%2055&page=1&pageSize=20", 20},
             Probe{"/api/v1/tasks?page=2&pageSize=20", 5},
             Probe{"/api/v1/calls?page=2&pageSize=20", 5},
             Probe{"/api/v1/team", 0},
             Probe{"/api/v1/dashboard", 0},
         }) {
        const Figures f = measure(http, probe.path, headers, rounds);
        std::printf(
            "%-68s %10.3f %10.3f %10s\n", probe.path, f.median_ms, f.p95_ms,
            probe.goal_ms > 0 ? std::to_string(static_cast<int>(probe.goal_ms)).c_str() : "—");
        if (probe.goal_ms > 0 && f.median_ms >= probe.goal_ms) goal_met = false;
    }
    std::printf("goal (median under the goal of each): %s\n", goal_met ? "met" : "NOT met");
    return goal_met ? 0 : 1;
}
