// A live stream's datagrams: read by the column map as a log's rows are,
// refused with a reason when they do not read, coalesced under a flood to
// the latest moment, and kept as a flight log that reads back as the same
// stream.
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "host/log/column_map.h"
#include "host/log/datagram.h"
#include "host/log/flight_log.h"
#include "host/log/recording.h"
#include "host/module/module_host.h"
#include "host/module/readings.h"
#include "host/serve/live_feed.h"
#include "tests/module_under_test.h"
#include "tests/preview/log_fixture.h"

namespace {

using preview::DatagramReader;
using preview::LiveMoment;

std::string temp_path(const std::string& name) {
    char tmp[MAX_PATH];
    GetTempPathA(sizeof tmp, tmp);
    return std::string(tmp) + name;
}

std::string temp_file(const std::string& name, const std::string& bytes) {
    const std::string path = temp_path(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::string text(const preview::TokenValues& v) {
    std::string s;
    for (const auto& [t, value] : v) {
        char b[64];
        std::snprintf(b, sizeof b, "%s%u=%.9g", s.empty() ? "" : " ", unsigned(t), value);
        s += b;
    }
    return s;
}

// Every gauge of the module with its face readings, and the test map of
// the avionics log (IAS, E1 RPM, E1 MAP, LatAc, E1 OilT).
struct Gauges {
    preview::ModuleHost host;
    std::map<std::string, preview::GaugeModel> models;
    std::vector<const preview::GaugeModel*> all;
    std::set<uint32_t> tokens;
    preview::ColumnMap map;
    Gauges() {
        EXPECT_EQ(host.load(test::module_path()), "");
        for (const std::string& g : host.gauge_names()) {
            EXPECT_EQ(host.model(g, models[g]), "") << g;
            preview::attach_face_readings(models[g]);
            all.push_back(&models[g]);
            for (const preview::NeedleModel& n : models[g].needles) tokens.insert(n.token);
        }
        EXPECT_EQ(map.load(temp_file("live_test.map", std::string(test::avionics_map) + "columns Time, IAS, \"E1 RPM\", \"E1 MAP\", LatAc, \"E1 OilT\", -\n"), all), "");
    }
};

Gauges& gauges() {
    static Gauges* g = new Gauges;
    return *g;
}

TEST(Datagram, ReadByTheColumnMapOrRefusedWithAReason) {
    Gauges& g = gauges();
    ASSERT_EQ(g.map.columns_line(), 7);
    DatagramReader r;
    ASSERT_EQ(r.open(g.map.live_columns(), "live_test.map line 7", &g.map, &g.tokens), "");
    EXPECT_TRUE(r.timed());
    const std::vector<std::string> recorded = {"IAS", "E1 RPM", "E1 MAP", "LatAc", "E1 OilT"};
    EXPECT_EQ(r.recorded(), recorded);
    // Token values worked out by hand from the face readings, as the log's
    // test does: 20 knots and 20 inHg are rows' marks; 2160 rpm of 2700 is
    // 80 % RPM; -0.25 G the ball's right end (127); 212.5 deg F halfway from
    // the 180 mark (10809.2828) to 245 (16384).
    const std::string moment = "61=20 625=80 156=11468 69=127 147=13596.6414";
    const std::string big(preview::datagram_limit + 1, '1');
    struct Case {
        const char* name;
        std::string datagram;
        std::string error;  // "" : read as `moment` at 1.5 s
    } cases[] = {
        {"a plain line", "1.5,20,2160,20,-0.25,212.5,7", ""},
        {"padded as a flight model writes it, with a line break", "       1.5,          20,        2160,  20, -0.25, 212.5,  x\r\n", ""},
        {"exponents", "15e-1,2e1,2.16e3,2E1,-2.5e-1,2.125e2,0", ""},
        {"one value short", "1.5,40,2160,20,-0.25,212.5", "6 values, the columns name 7"},
        {"one value too many", "1.5,40,2160,20,-0.25,212.5,7,8", "8 values, the columns name 7"},
        {"a single value", "1.5", "1 value, the columns name 7"},
        {"empty", "", "empty"},
        {"a line break alone", "\n", "empty"},
        {"a word", "1.5,forty,2160,20,-0.25,212.5,7", "value 2 (IAS): \"forty\" is not a finite number"},
        {"nan", "1.5,40,nan,20,-0.25,212.5,7", "value 3 (E1 RPM): \"nan\" is not a finite number"},
        {"inf", "1.5,40,2160,inf,-0.25,212.5,7", "value 4 (E1 MAP): \"inf\" is not a finite number"},
        {"past a double", "1.5,40,2160,20,-1e999,212.5,7", "value 5 (LatAc): \"-1e999\" is not a finite number"},
        {"hexadecimal", "0x10,40,2160,20,-0.25,212.5,7", "value 1 (Time): \"0x10\" is not a finite number"},
        {"a time that is no number", ",40,2160,20,-0.25,212.5,7", "value 1 (Time): \"\" is not a finite number"},
        {"two lines in one", "1.5,40,2160,20,-0.25,212.5,7\n1.5,40,2160,20,-0.25,212.5,7", "more than one line, or a NUL byte"},
        {"a NUL", std::string("1.5,40,2160,20,-0.25,212.5,7\0", 30), "more than one line, or a NUL byte"},
        {"a quote left open", "1.5,\"40,2160,20,-0.25,212.5,7", "a quote is not closed"},
        {"over 64 KiB", big, "longer than 64 KiB"},
    };
    for (const Case& c : cases) {
        LiveMoment m;
        const std::string err = r.read(c.datagram, m);
        EXPECT_EQ(err, c.error) << c.name;
        if (!c.error.empty() || !err.empty()) continue;
        EXPECT_EQ(text(m.values), moment) << c.name;
        EXPECT_TRUE(m.timed && m.time == 1.5) << c.name << ": expected the moment at 1.5 s, got " << m.time;
        const std::vector<double> physical = {20, 2160, 20, -0.25, 212.5};
        EXPECT_EQ(m.physical, physical) << c.name;
    }
    // What the page shows beside the sliders, as for a log.
    LiveMoment m;
    ASSERT_EQ(r.read("2,20,1620,17.25,-0.125,165,0", m), "");
    const std::map<uint32_t, std::string> said = {{61, "IAS 20 knots"},   {625, "E1 RPM 1620 rpm"}, {156, "E1 MAP 17.25 inHg"},
                                                  {69, "LatAc -0.125 G"}, {147, "E1 OilT 165 deg F"}};
    EXPECT_EQ(r.own(m), said);
}

TEST(Datagram, NamesAreCheckedOnceAtTheStart) {
    Gauges& g = gauges();
    struct Case {
        const char* name;
        std::vector<std::string> names;
        bool with_map;
        std::string error;
    } cases[] = {
        {"tokens and time without a map", {"time", "161", "625", "-", ""}, false, ""},
        {"a token twice", {"161", "156", "161"}, false, "--live-columns: value 3 \"161\" repeats value 1"},
        {"a physical name without a map", {"time", "IAS"}, false,
         "--live-columns: value 2 \"IAS\" is neither a token number nor time; values in physical units need --map FILE"},
        {"a mapped column missing", {"time", "IAS", "E1 RPM", "E1 MAP", "LatAc"}, true,
         g.map.name() + " line 6: column \"E1 OilT\" is not among the values --live-columns names"},
        {"a token the map drives too", {"IAS", "E1 RPM", "E1 MAP", "LatAc", "E1 OilT", "61"}, true,
         g.map.name() + " line 2: AS airspeed reads token 61, which value 6 of --live-columns gives already"},
        {"nothing a needle reads", {"time", "-"}, false, "--live-columns: no value drives a needle drawn"},
    };
    for (const Case& c : cases) {
        DatagramReader r;
        EXPECT_EQ(r.open(c.names, "--live-columns", c.with_map ? &g.map : nullptr, &g.tokens), c.error) << c.name;
    }
    // A token no drawn needle reads is left unread, with a note.
    DatagramReader r;
    const std::set<uint32_t> rpm_only = {161, 625};
    ASSERT_EQ(r.open({"161", "156"}, "--live-columns", nullptr, &rpm_only), "");
    ASSERT_EQ(r.notes().size(), 1u);
    EXPECT_EQ(r.notes()[0], "--live-columns: value 2 (token 156) holds a token that no needle drawn reads; not read");
    // A flight model's labels datagram: the same names, or where they differ.
    ASSERT_EQ(r.open({"Time", "161", "-"}, "--live-columns", nullptr, &g.tokens), "");
    EXPECT_TRUE(DatagramReader::is_labels("<LABELS>,Time,161,x"));
    EXPECT_EQ(r.check_labels("<LABELS>,time,161,anything"), "");
    EXPECT_EQ(r.check_labels("<LABELS>,Time,625,x\n"), "its value 2 is \"625\", the columns say \"161\"");
    EXPECT_EQ(r.check_labels("<LABELS>,Time,161"), "it names 2 values, the columns 3");
    // A flight model names a property by its last part.
    ASSERT_EQ(r.open({"Time", "/fdm/jsbsim/velocities/vc-kts"}, "--live-columns", &g.map, &g.tokens),
              g.map.name() + " line 2: column \"IAS\" is not among the values --live-columns names\n" +
              g.map.name() + " line 3: column \"E1 RPM\" is not among the values --live-columns names\n" +
              g.map.name() + " line 4: column \"E1 MAP\" is not among the values --live-columns names\n" +
              g.map.name() + " line 5: column \"LatAc\" is not among the values --live-columns names\n" +
              g.map.name() + " line 6: column \"E1 OilT\" is not among the values --live-columns names");
    EXPECT_EQ(r.check_labels("<LABELS> ,Time,vc-kts\n"), "");
    EXPECT_EQ(r.check_labels("<LABELS> ,Time,kts\n"), "its value 2 is \"kts\", the columns say \"/fdm/jsbsim/velocities/vc-kts\"");
}

// A map's columns line: one, with its names as a log's header writes them.
TEST(Datagram, TheMapsColumnsLine) {
    Gauges& g = gauges();
    struct Case {
        const char* name;
        std::string lines;
        std::string error;  // after "MAP line N: "
        std::vector<std::string> names;
    } cases[] = {
        {"quoted names and a comment", "columns time, \"E1 RPM\",IAS   # the sender's order\n", "", {"time", "E1 RPM", "IAS"}},
        {"no names", "columns\n", "line 2: expected columns NAME,NAME,..., the values of a live stream in order", {}},
        {"two lines", "columns time,IAS\ncolumns IAS\n", "line 3: a second columns line; line 2 names them already", {"time", "IAS"}},
    };
    for (const Case& c : cases) {
        preview::ColumnMap map;
        const std::string path = temp_file("live_columns.map", "AS airspeed = IAS knots\n" + c.lines);
        EXPECT_EQ(map.load(path, g.all), c.error.empty() ? "" : path + " " + c.error) << c.name;
        EXPECT_EQ(map.live_columns(), c.names) << c.name;
    }
}

// 10,000 datagrams a second for 10 s on a made-up clock, a bad one and a
// foreign sender's among them: counted, each kind told once, and what
// waits for the panel is the latest moment alone.
TEST(LiveFeed, AFloodLeavesTheLatestMomentAndCounts) {
    DatagramReader r;
    ASSERT_EQ(r.open({"time", "161", "156"}, "--live-columns", nullptr, &gauges().tokens), "");
    preview::serve::LiveFeed feed("udp:5005", r);
    const double start = 1000;
    char d[64];
    for (int i = 0; i < 100000; ++i) {
        const double now = start + i * 1e-4;
        std::snprintf(d, sizeof d, "%g,%d,%d", i * 1e-4, i % 16384, 16384 - i % 16384);
        EXPECT_EQ(feed.take(d, true, "127.0.0.1:40000", now), preview::serve::LiveFeed::Took::read);
        if (i == 500) feed.take("1,2", true, "127.0.0.1:40000", now), feed.take("1,2,three", true, "127.0.0.1:40000", now);
        if (i == 700) feed.take(d, false, "10.1.2.3:40000", now);
    }
    const auto m = feed.latest();
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(text(m->values), "161=1695 156=14689") << "the last datagram's: 99999 % 16384 = 1695";
    EXPECT_FALSE(feed.latest().has_value()) << "nothing new since";
    const preview::serve::LiveStatus s = feed.status(start + 10);
    EXPECT_EQ(s.read, 100000u);
    EXPECT_EQ(s.bad, 2u);
    EXPECT_EQ(s.refused, 1u);
    EXPECT_NEAR(s.rate, 10000, 50);
    EXPECT_NEAR(s.age, 1e-4, 1e-6);
    EXPECT_EQ(feed.to_tell().value_or(""),
              "--live udp:5005: a datagram from 127.0.0.1:40000 not read: 2 values, the columns name 3: \"1,2\"; further ones are counted, "
              "and the page keeps the last values read");
    EXPECT_EQ(feed.to_tell().value_or(""),
              "--live udp:5005: datagrams from 10.1.2.3:40000 refused: the live port takes this machine's only (--listen ADDR takes them from "
              "others); further ones are counted");
    EXPECT_FALSE(feed.to_tell().has_value()) << "each told once";
    EXPECT_EQ(feed.summary(), "--live udp:5005: 100000 datagrams read, 2 not read, 1 refused (from other machines)");
    // When the stream stops, the rate falls and the age grows.
    const preview::serve::LiveStatus later = feed.status(start + 13);
    EXPECT_LT(later.rate, 3400);
    EXPECT_NEAR(later.age, 3, 1e-3);
}

// The recording, read back with the map as a flight log, gives the stream's
// moments: the same times and the same token values; a sender that starts
// its clock again keeps the rows in order.
TEST(Recording, ReadsBackAsTheStream) {
    Gauges& g = gauges();
    DatagramReader r;
    ASSERT_EQ(r.open(g.map.live_columns(), "live_test.map line 7", &g.map, &g.tokens), "");
    preview::serve::LiveFeed feed("udp:5005", r);
    std::string message;
    const std::string path = temp_path("live_record.csv");
    ASSERT_EQ(feed.start_recording(path, message), "");
    EXPECT_EQ(message, "recording to " + path);
    const char* stream[] = {
        "0.0,0,1080,14.5,0,150,1",   "0.5,40,2160,20,-0.25,180,2", "1.0,60,2700,25,0.125,212.5,3",
        "bad",                       "1.5,100,2700,30,0.25,245,4", "0.0,80,2000,22,0,200,5",  // the sender's clock started again
        "0.5,90,2100,23,0.1,210,6",
    };
    std::vector<std::string> expected;
    for (const char* d : stream) {
        LiveMoment m;
        if (r.read(d, m).empty()) expected.push_back(text(m.values));
        feed.take(d, true, "127.0.0.1:1", 50);
    }
    ASSERT_EQ(feed.stop_recording(message), "");
    EXPECT_EQ(message, "recorded 6 rows to " + path);
    std::string bytes;
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(bytes.substr(0, bytes.find('\n') + 1), "time,IAS,E1 RPM,E1 MAP,LatAc,E1 OilT\n");

    preview::FlightLog log;
    preview::LogOptions o;
    o.read = &g.tokens;
    o.map = &g.map;
    ASSERT_EQ(log.load(path, o), "");
    ASSERT_EQ(log.rows(), expected.size());
    const double times[] = {0, 0.5, 1, 1.5, 2, 2.5};
    for (size_t i = 0; i < log.rows(); ++i) {
        EXPECT_EQ(text(log.row(i)), expected[i]) << "row " << i;
        EXPECT_EQ(log.time(i), times[i]) << "row " << i;
    }

    // A stream without time: the seconds since the recording began.
    DatagramReader tokens;
    ASSERT_EQ(tokens.open({"161", "156"}, "--live-columns", nullptr, &g.tokens), "");
    preview::serve::LiveFeed untimed("udp:5005", tokens);
    ASSERT_EQ(untimed.start_recording(path, message), "");
    untimed.take("100,200", true, "127.0.0.1:1", 7.25);
    untimed.take("300,400", true, "127.0.0.1:1", 7.5);
    untimed.take("500,600", true, "127.0.0.1:1", 8.25);
    ASSERT_EQ(untimed.stop_recording(message), "");
    std::ifstream again(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(again), {});
    EXPECT_EQ(bytes, "time,161,156\n0,100,200\n0.25,300,400\n1,500,600\n");
}

}  // namespace
