// The call log and its recordings.
#include <gtest/gtest.h>

#include <string>

#include "access_table.hpp"
#include "fixture.hpp"

namespace {

using namespace tvrl::demo::testkit;

// Checks the call log through the API: which calls each role lists, how the log is paged and
// ordered, and whether the links in its rows lead anywhere. Rows come from the list endpoint with
// a bearer, and their lead and recording links are then followed, the recordings without one. The
// sound itself is decoded far enough to tell speech-like audio from silence or a plain tone.
class Calls : public SharedServerTest {};

// Calls are seen as leads are: by the member who took them.
const Records kCalls{"/api/v1/calls", "userId"};
const AccessCase kCallAccess[] = {
    list_row("OwnerListsAllCalls", "owner@tvrl-demo.ru", kCalls, Scope::All),
    list_row("ViewerListsAllCalls", "viewer@tvrl-demo.ru", kCalls, Scope::All),
    list_row("HeadListsOfficeCalls", "head@tvrl-demo.ru", kCalls, Scope::Office),
    list_row("AssistantListsOfficeCalls", "lebedeva@tvrl-demo.ru", kCalls, Scope::Office),
};
INSTANTIATE_TEST_SUITE_P(Calls, AccessTable, ::testing::ValuesIn(kCallAccess), access_case_name);

TEST_F(Calls, LogIsPagedNewestFirstWithItsFields) {
    const std::string t = token("owner@tvrl-demo.ru");
    auto r = api.get("/api/v1/calls?page=1&pageSize=20", t);
    ASSERT_EQ(r.status, 200) << r.raw;
    const auto total = r.body["total"].get<int>();
    EXPECT_GE(total, 80);
    ASSERT_EQ(r.body["items"].size(), 20u);
    const auto& calls = r.body["items"];
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const auto& c = calls[i];
        EXPECT_TRUE(c["direction"] == "Inbound" || c["direction"] == "Outbound") << c;
        EXPECT_TRUE(c["callerNumber"].is_string()) << c;
        EXPECT_TRUE(c["status"].is_string()) << c;
        EXPECT_TRUE(c["duration"].is_null() || c["duration"].is_number_integer()) << c;
        EXPECT_TRUE(c["leadId"].is_null() || c["leadId"].is_number_integer()) << c;
        if (i > 0) {
            // Equal dates are allowed, since two calls may carry the same time.
            EXPECT_LE(c["callDate"], calls[i - 1]["callDate"]);
        }
    }
    // Rounds up: 80 calls give 99 / 20 = 4 pages with 20 on the last, and 85 give 104 / 20 = 5
    // pages with 85 - 80 = 5 on the last.
    const int last_page = (total + 19) / 20;
    auto last = api.get("/api/v1/calls?page=" + std::to_string(last_page) + "&pageSize=20", t);
    EXPECT_EQ(static_cast<int>(last.body["items"].size()), total - (last_page - 1) * 20);
    for (const char* query : {"page=0", "pageSize=500"}) {
        expect_detail(api.get(std::string("/api/v1/calls?") + query, t), 400);
    }
}

TEST_F(Calls, LinkedLeadsExistAndRecordingsArePlayableWithoutTheBearer) {
    const std::string t = token("owner@tvrl-demo.ru");
    auto r = api.get("/api/v1/calls?pageSize=100", t);
    int recordings = 0;
    int linked = 0;
    for (const auto& c : r.body["items"]) {
        // The counter moves for every call with a lead, but only the first three leads are
        // fetched, which keeps the number of requests small.
        if (c["leadId"].is_number() && linked++ < 3) {
            EXPECT_EQ(api.get("/api/v1/leads/" + std::to_string(c["leadId"].get<int>()), t).status,
                      200);
        }
        if (c["recordingUrl"].is_null()) continue;
        ++recordings;
        const std::string url = c["recordingUrl"].get<std::string>();
        ASSERT_TRUE(url.starts_with("http://127.0.0.1:")) << url;
        // A call with a recording must have a duration, although duration may be null in the log
        // otherwise.
        EXPECT_TRUE(c["duration"].is_number_integer());
        // Every recording is counted and its address checked, but only the first two are
        // downloaded and measured.
        if (recordings > 2) continue;
        auto audio = api.fetch_url(url);  // no Authorization header
        ASSERT_EQ(audio.status, 200) << url;
        EXPECT_EQ(audio.raw.substr(0, 4), "RIFF");
        EXPECT_EQ(audio.raw.substr(8, 4), "WAVE");
        EXPECT_GT(audio.raw.size(), 8000u * 2);  // over a second of 8 kHz 16-bit sound
        // Not silence and not one steady tone: the loudness moves like speech.
        int quiet = 0, loud = 0;
        // Sound data starts after the 44-byte header. Each step takes 400 bytes, that is 200
        // samples or 25 ms at 8 kHz, and an incomplete block at the end is left out, so the reads
        // stay inside the buffer.
        for (std::size_t at = 44; at + 400 <= audio.raw.size(); at += 400) {
            int peak = 0;
            for (std::size_t i = at; i < at + 400; i += 2) {
                // Joins two bytes, low one first, into a signed sample. Going through unsigned
                // char keeps a byte above 127 from spreading its sign into the high half: FF FF
                // becomes 65535 and then -1.
                const auto s =
                    static_cast<std::int16_t>(static_cast<unsigned char>(audio.raw[i]) |
                                              (static_cast<unsigned char>(audio.raw[i + 1]) << 8));
                peak = std::max(peak, std::abs(static_cast<int>(s)));
            }
            (peak < 1500 ? quiet : loud) += 1;
        }
        EXPECT_GT(quiet, 3);
        EXPECT_GT(loud, 10);
    }
    EXPECT_GT(linked, 0);
    EXPECT_GE(recordings, 5);
}

}  // namespace
