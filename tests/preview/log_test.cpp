// The flight log reader and the column map: the dialects a spreadsheet
// writes read as their clean twin, errors that name file, line, column and
// token, the values between rows, where untimed rows stand, and an avionics
// data log through a map read as the same moments in token values.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <string>

#include "host/log/column_map.h"
#include "host/log/flight_log.h"
#include "host/module/module_host.h"
#include "host/module/readings.h"
#include "tests/module_under_test.h"
#include "tests/preview/log_fixture.h"

namespace {

using namespace std::string_literals;
using preview::FlightLog;
using preview::LogOptions;
using preview::TokenValues;

std::string temp_file(const std::string& name, const std::string& bytes) {
    char tmp[MAX_PATH];
    GetTempPathA(sizeof tmp, tmp);
    const std::string path = std::string(tmp) + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::string text(const TokenValues& v) {
    std::string s;
    for (const auto& [t, value] : v) {
        char b[64];
        std::snprintf(b, sizeof b, "%s%u=%.17g", s.empty() ? "" : " ", unsigned(t), value);
        s += b;
    }
    return s;
}

// Every row of a log, time first: "t=1 161=9830 625=60 | ...".
std::string rows_of(const FlightLog& log) {
    std::string s;
    for (size_t r = 0; r < log.rows(); ++r) {
        char b[48];
        std::snprintf(b, sizeof b, "%st=%.17g ", r ? " | " : "", log.time(r));
        s += b + text(log.row(r));
    }
    return s;
}

std::string notes_of(const FlightLog& log) {
    std::string s;
    for (const std::string& n : log.notes()) s += n + "\n";
    return s;
}

const std::set<uint32_t> rpm_tokens = {161, 625};

TEST(FlightLog, SpreadsheetDialectsReadAsTheirCleanTwin) {
    FlightLog clean;
    LogOptions o;
    o.read = &rpm_tokens;
    ASSERT_EQ(clean.load(temp_file("log_clean.csv", "time,161,625\n0,0,0\n1.5,9830,60\n2,16384,60\n"), o), "");
    const std::string want = "t=0 161=0 625=0 | t=1.5 161=9830 625=60 | t=2 161=16384 625=60";
    ASSERT_EQ(rows_of(clean), want);
    struct Case {
        const char* name;
        std::string text;
        const char* note;  // "" for none
    } cases[] = {
        {"semicolons and decimal commas", "time;161;625\n0;0;0\n1,5;9830,0;60\n2;16384;60\n", ""},
        {"quoted, padded names; a byte-order mark; CRLF", "\xEF\xBB\xBF\" time \",\"  161\", \"625 \"\r\n0,0,0\r\n1.5,9830,60\r\n2,16384,60\r\n", ""},
        {"an empty cell holds the value above", "time;161;625\n0;0;0\n1,5;9830;60\n2;16384;\n", ""},
        {"a column for a token no needle drawn reads", "time;161;156;625\n0;0;1;0\n1,5;9830;2;60\n2;16384;3;60\n",
         "column 3 (token 156) holds a token that no needle drawn reads; skipped"},
        {"CR line endings, as for the old Mac", "time,161,625\r0,0,0\r1.5,9830,60\r\r2,16384,60\r", ""},
        {"trailing empty columns and an empty last line", "time;161;625;;\r\n0;0;0;;\r\n1,5;9830;60;;\r\n2;16384;60;;\r\n;;;;\r\n\r\n", ""},
        {"thousands separators and scientific notation", "time;161;625\n0;0;0\n1,5;9.830;6,0E+01\n2;\"16.384,0\";60\n", ""},
        {"decimal points between semicolons", "time;161;999;625\n0;0;0.25;0\n1.500;9830;1;60\n2.000;16384;2;60\n", "column 3 (token 999)"},
        {"thousands separators with a decimal point", "time,161,625\n0,0,0\n1.5,\"9,830\",6.0e1\n2,\"16,384.0\",60\n", ""},
        {"all of them", "\"time\";\"161\";\"999\";\"625\"\r\n0;0;;0\r\n1,5;9830,0;7,5;60\r\n2;16384;;\r\n;;;\r\n",
         "column 3 (token 999) holds a token"},
    };
    for (const Case& c : cases) {
        FlightLog log;
        const std::string err = log.load(temp_file("log_sheet.csv", c.text), o);
        EXPECT_EQ(err, "") << c.name;
        if (!err.empty()) continue;
        EXPECT_EQ(rows_of(log), want) << c.name;
        if (*c.note) EXPECT_NE(notes_of(log).find(c.note), std::string::npos) << c.name << ": expected the note \"" << c.note << "\"; notes: " << notes_of(log);
        else EXPECT_EQ(notes_of(log), "") << c.name;
    }
}

TEST(FlightLog, ErrorsNameFileLineColumnAndToken) {
    LogOptions o;
    o.read = &rpm_tokens;
    struct Case {
        const char* name;
        std::string text;
        std::string expected;  // in the message, after the file name
    } cases[] = {
        {"empty first cell", "time;161;625\n0;;0\n", " line 2, column 2 (token 161): empty, and no row above gives it a value"},
        {"not a number", "161,625\n0,0\n1,12x\n", " line 3, column 2 (token 625): \"12x\" is not a number"},
        {"points that group no thousands", "161;625\n0;0\n1;1.23.4\n", " line 3, column 2 (token 625): \"1.23.4\" is not a number"},
        {"decimal comma between commas", "161,625\n0,0\n1,5,60\n", " line 3: 3 cells, the header has 2"},
        {"time going back", "time,161\n1,0\n0.5,1\n", " line 3: time 0.5 is before the previous row's"},
        {"names that are no tokens", "time,rpm,IAS,161\n0,0,0,0\n",
         " line 1: columns 2 \"rpm\", 3 \"IAS\" are neither a token number nor time (seconds) or frame; a log in physical units needs --map FILE"},
        {"a bad clock", "Lcl Time,161\n10:00:00,0\n10:61:00,1\n", " line 3, column 1 \"Lcl Time\": \"10:61:00\" is not a time of day"},
        {"a long cell, quoted in part", "161\n1\n" + std::string(60, '7') + "x\n", " line 3, column 1 (token 161): \"7777777777777777777777777777777777777...\" is not a number"},
        {"a file without line breaks", std::string(1100000, 'a'), " line 1: longer than 1 MiB; is it a CSV file?"},
        {"a row without an end", "161\n1\n" + std::string(1100000, '7'), " line 3: longer than 1 MiB; is it a CSV file?"},
        {"only tokens nobody reads", "156,61\n0,0\n", " line 1: no column holds a token that a needle drawn reads"},
        {"a CR LF across the reader's blocks", "161\n#" + std::string(65530, ' ') + "\r\nx\n", " line 3, column 1 (token 161): \"x\" is not a number"},
        {"a NUL in a row", "161\n1\n2\0\n3\n"s, ": not a text file (line 3 holds a NUL byte); expected a CSV flight log"},
        {"a module named as the log", "MZ\x90\0\x03\0\0\0\n\x04\0"s, ": not a text file (line 1 holds a NUL byte)"},
        {"UTF-16 without its byte-order mark", "1\0" "6\0" "1\0\n\0"s, ": saved as UTF-16; save it as UTF-8"},
    };
    for (const Case& c : cases) {
        FlightLog log;
        const std::string path = temp_file("log_bad.csv", c.text);
        const std::string err = log.load(path, o);
        EXPECT_EQ(err.rfind(path, 0), 0u) << c.name << ": the message does not start with the file name: " << err;
        EXPECT_NE(err.find(c.expected), std::string::npos) << c.name << ": expected \"" << c.expected << "\" in: " << err;
    }

    // Every row's mistake in one run, a row cut short among them; the first
    // ten one by one, then a count.
    FlightLog log;
    const std::string rows = temp_file("log_rows.csv", "time,161\n0,1\n1,x\n2\n3,3\n2,4\n5,y\n");
    EXPECT_EQ(log.load(rows, o), rows + " line 3, column 2 (token 161): \"x\" is not a number\n" + rows + " line 4: 1 cell, the header has 2\n" +
                                     rows + " line 6: time 2 is before the previous row's\n" + rows +
                                     " line 7, column 2 (token 161): \"y\" is not a number");
    std::string many = "161\n";
    for (int k = 0; k < 13; ++k) many += "x\n";
    const std::string counted = temp_file("log_many.csv", many);
    const std::string err = log.load(counted, o);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 10) << err;
    EXPECT_EQ(err.substr(err.rfind('\n') + 1), counted + ": 3 more rows have mistakes, the last at line 14");
    // The last row cut short, as a data card that lost power mid-line
    // leaves it: skipped, with a note.
    const std::string cut = temp_file("log_cut.csv", "time,161\r\n0,1\r\n1,2\r\n2\r\n");
    EXPECT_EQ(log.load(cut, o), "");
    EXPECT_EQ(rows_of(log), "t=0 161=1 | t=1 161=2");
    EXPECT_EQ(notes_of(log), cut + " line 4: the last row is cut short (1 of 2 cells); skipped\n");
}

// A quarter of the way from one row to the next shows a quarter of the
// change, not three quarters; untimed rows stand at k / rate from 0.
TEST(FlightLog, ValuesBetweenRowsAndWhereUntimedRowsStand) {
    FlightLog timed;
    ASSERT_EQ(timed.load(temp_file("log_timed.csv", "time,161\n10,0\n14,16384\n")), "");
    struct Moment {
        double t;
        double expected;
    } moments[] = {{9, 0}, {10, 0}, {11, 4096}, {12, 8192}, {13, 12288}, {14, 16384}, {15, 16384}};
    for (const Moment& m : moments) EXPECT_EQ(text(timed.at(m.t)), text({{161, m.expected}})) << "at " << m.t << " s";

    FlightLog untimed;
    LogOptions o;
    o.untimed_rate = 4;
    ASSERT_EQ(untimed.load(temp_file("log_untimed.csv", "161\n100\n200\n300\n"), o), "");
    EXPECT_FALSE(untimed.timed());
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(untimed.time(k), double(k) / 4) << "row " << k;
        EXPECT_EQ(text(untimed.at(double(k) / 4)), text({{161, 100.0 * (k + 1)}})) << "frame " << k;
    }
}

// A log that passes midnight: its clock, and moments given by it, run on
// into the next day, with a date column and without one.
TEST(FlightLog, TheClockPassesMidnight) {
    const struct {
        const char* name;
        const char* text;
    } logs[] = {
        {"date and time", "Lcl Date,Lcl Time,161\n2026-05-01,23:59:58,0\n2026-05-01,23:59:59,1\n2026-05-02,00:00:00,2\n2026-05-02,00:00:01,3\n"},
        {"time alone", "time,161\n23:59:58,0\n23:59:59,1\n00:00:00,2\n00:00:01,3\n"},
        {"date and time saved again by a spreadsheet", "Lcl Date;Lcl Time;161\n01.05.2026;11:59:58 PM;0\n01.05.2026;11:59:59 PM;1\n"
                                                       "02.05.2026;12:00:00 AM;2\n02.05.2026;12:00:01 am;3\n"},
    };
    const struct {
        const char* text;
        double expected;  // seconds on the timeline; -1: outside the log
    } moments[] = {{"23:59:58", 0}, {"23:59:59", 1}, {"00:00:00", 2}, {"00:00:01", 3}, {"0:00:00.5", 2.5},
                   {"23:59", 0}, {"23:58:00", -1}, {"12:00", -1}, {"1.5", 1.5}};
    for (const auto& l : logs) {
        FlightLog log;
        ASSERT_EQ(log.load(temp_file("log_midnight.csv", l.text)), "") << l.name;
        EXPECT_EQ(log.clock(3.5), "00:00:01") << l.name;
        EXPECT_EQ(log.clock(0), "23:59:58") << l.name;
        for (const auto& m : moments) {
            double t = -7;
            EXPECT_TRUE(log.moment(m.text, t)) << l.name << ", " << m.text;
            const double got = t < log.start() || t > log.end() ? -1 : t;
            EXPECT_EQ(got, m.expected) << l.name << ", " << m.text << ": expected " << m.expected << ", got " << t;
        }
    }
}

// Every gauge of the module, with its face readings, for the map.
struct Gauges {
    preview::ModuleHost host;
    std::map<std::string, preview::GaugeModel> models;
    std::vector<const preview::GaugeModel*> all;
    std::set<uint32_t> tokens;
    Gauges() {
        EXPECT_EQ(host.load(test::module_path()), "");
        for (const std::string& g : host.gauge_names()) {
            EXPECT_EQ(host.model(g, models[g]), "") << g;
            preview::attach_face_readings(models[g]);
            all.push_back(&models[g]);
            for (const preview::NeedleModel& n : models[g].needles) tokens.insert(n.token);
        }
    }
};

TEST(FlightLog, AvionicsDataLogThroughAMapIsItsTokenTwin) {
    Gauges g;
    preview::ColumnMap map;
    ASSERT_EQ(map.load(temp_file("log_test.map", test::avionics_map), g.all), "");
    LogOptions o;
    o.read = &g.tokens;
    o.map = &map;
    FlightLog log, twin;
    const std::string path = temp_file("log_avionics.csv", test::avionics_log);
    ASSERT_EQ(log.load(path, o), "");
    ASSERT_EQ(twin.load(temp_file("log_twin.csv", test::avionics_as_tokens)), "");
    EXPECT_EQ(rows_of(log), rows_of(twin));
    EXPECT_EQ(log.line(0), 6) << "the first kept row";
    const std::string notes = notes_of(log);
    for (const std::string& want : {
             path + ": 1 column that the map does not name skipped (\"volt1\")\n",
             path + ": the first 2 rows (from line 4) skipped: column 5 \"E1 RPM\" (token 625, RPM E column) has no value before line 6\n",
             path + ": the clock steps back at 1 row (first at line 9, by 2 s); the rows keep their order on a timeline that runs on\n",
             path + " column \"LatAc\" (AS slip ball): 1 of 5 values past what the face shows, -0.25 .. 0.25 G, held to its ends (the column runs from -0.25 to 0.5)\n",
             path + " column \"E1 OilT\" (op oil temperature): 2 of 5 values past what the face shows, 180 .. 245 deg F, held to its ends (the column runs from 150 to 260)\n",
         })
        EXPECT_NE(notes.find(want), std::string::npos) << "expected the note: " << want << "notes:\n" << notes;
    // The flight's own clock, and moments given by it.
    struct Clock {
        double t;
        const char* expected;
    } clocks[] = {{0, "10:00:00"}, {2.5, "10:00:02"}, {3.5, "10:00:00"}, {4, "10:00:01"}};
    for (const Clock& c : clocks) EXPECT_EQ(log.clock(c.t), c.expected) << "at " << c.t << " s";
    double t = -1;
    EXPECT_TRUE(log.moment("10:00:01", t));
    EXPECT_EQ(t, 1);
    EXPECT_TRUE(log.moment("2.5", t));
    EXPECT_EQ(t, 2.5);
    EXPECT_FALSE(log.moment("ten", t));
    // The log's own values, as the live page shows them beside the sliders.
    const std::map<uint32_t, std::string> own = log.own_at(0.5);
    const std::map<uint32_t, std::string> said = {{61, "IAS 20 knots"},   {625, "E1 RPM 1620 rpm"}, {156, "E1 MAP 17.25 inHg"},
                                                  {69, "LatAc -0.125 G"}, {147, "E1 OilT 165 deg F"}};
    EXPECT_EQ(own, said) << "halfway from the first kept row to the second";

    // A units line that says otherwise than the map.
    std::string in_mph = test::avionics_log;
    in_mph.replace(in_mph.find("   kt,"), 6, "  mph,");
    const std::string mph = temp_file("log_mph.csv", in_mph);
    EXPECT_EQ(log.load(mph, o), map.name() + " line 2: column \"IAS\" is in mph by the units line of " + mph + " (line 2); the map reads it as knots");
}

TEST(ColumnMap, EveryMistakeOfAMapInOneRun) {
    Gauges g;
    preview::ColumnMap map;
    const std::string path = temp_file("log_bad.map",
                                       "AS airspeed = IAS knots\n"
                                       "AS airspeed IAS knots\n"
                                       "AS airspede = IAS knots\n"
                                       "MP manifold pressure = MAP knots\n"
                                       "RPM E column = RPM rpm\n"
                                       "op oil pressure = OilP PSI\n"
                                       "op ammeter = amp1 A readings -14\n"
                                       "RPM R column = RPM % readings 0 61 -\n"
                                       "e1 slip ball = LatAc G readings 0.25 0 -0.25\n"
                                       "AS slip ball = LatAc G readings -0.25 0 0.25\n"
                                       "op ammeter = \"\" A readings -14 65\n");
    const std::string err = map.load(path, g.all);
    const std::string want[] = {
        path + " line 2: expected NEEDLE = COLUMN UNIT",
        path + " line 3: no needle \"AS airspede\"; the needles: RPM R column, RPM E column, MP manifold pressure, AS slip ball, AS airspeed",
        path + " line 4: MP manifold pressure reads inHg, the line says knots",
        path + " line 5: an rpm column needs the rpm that reads 100 % RPM, e.g. rated 2700",
        path + " line 6: op oil pressure's face gives one row a number; give the rows theirs with readings",
        path + " line 7: readings: op ammeter has 2 calibration rows, the line gives 1",
        path + " line 8: readings: row 2 reads 60 % RPM on the face; give - or 60",
        path + " line 10: AS slip ball reads token 69, which line 9 maps already; a token takes one column",
        path + " line 11: the column's name is empty; give the log's header name, quoted when it holds spaces",
    };
    for (const std::string& w : want) EXPECT_NE(err.find(w), std::string::npos) << "expected \"" << w << "\" in:\n" << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n') + 1, long(std::size(want))) << err;

    // A file that is no map, told before it is read whole, or in one line.
    const std::string big = temp_file("log_big.map", std::string(1100000, 'a'));
    preview::ColumnMap no_map;
    EXPECT_EQ(no_map.load(big, g.all), "--map " + big + ": more than 1 MiB; a column map holds a line for each needle");
    const struct {
        const char* name;
        std::string bytes, expected;  // after "--map PATH"
    } unread[] = {
        {"a picture", "\x89PNG\r\n\x1A\n\0\0\0\rIHDR\n\"\n\"\n"s, ": not a text file (byte 8 is NUL); expected a column map, a line for each needle: NEEDLE = COLUMN UNIT ..."},
        {"UTF-16", "\xFF\xFE" "A\0S\0\n\0"s, ": saved as UTF-16; save it as UTF-8 (or plain text)"},
        {"UTF-16 without its byte-order mark", "A\0S\0\n\0"s, ": saved as UTF-16; save it as UTF-8 (or plain text)"},
    };
    for (const auto& u : unread) {
        const std::string at = temp_file("log_unread.map", u.bytes);
        EXPECT_EQ(no_map.load(at, g.all), "--map " + at + u.expected) << u.name;
    }
    // Lines that end in a CR alone, or CR LF.
    for (const char* ending : {"\r", "\r\n"}) {
        std::string text = test::avionics_map;
        for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + std::strlen(ending)))
            text.replace(at, 1, ending);
        preview::ColumnMap cr;
        EXPECT_EQ(cr.load(temp_file("log_cr.map", text), g.all), "") << "lines ending in " << (ending[1] ? "CR LF" : "CR");
        EXPECT_EQ(cr.columns().size(), 5u) << "lines ending in " << (ending[1] ? "CR LF" : "CR");
    }

    // A log read through that map tells the map's mistakes with those of its
    // good lines against the log's header, in the map's order.
    LogOptions o;
    o.read = &g.tokens;
    o.map = &map;
    FlightLog log;
    const std::string csv = temp_file("log_bad_map.csv", "time,IAS\n0,10\n1,x\n");
    std::vector<std::string> lines;
    const std::string all = log.load(csv, o);
    for (size_t b = 0, e; b <= all.size(); b = e + 1) lines.push_back(all.substr(b, (e = std::min(all.find('\n', b), all.size())) - b));
    ASSERT_EQ(lines.size(), std::size(want) + 1) << all;
    EXPECT_EQ(lines[6], want[6]) << all;
    EXPECT_EQ(lines[7], path + " line 9: column \"LatAc\" is not in the header of " + csv + " (line 1)") << all;
    EXPECT_EQ(lines[8], want[7]) << all;
}

}  // namespace
