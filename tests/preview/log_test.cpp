// The flight log reader and the column map: the dialects a spreadsheet
// writes read as their clean twin, errors that name file, line, column and
// token, the values between rows, where untimed rows stand, and an avionics
// data log through a map read as the same moments in token values.
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <string>

#include "gauges/geometry.h"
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

// Whether two logs hold the same rows: times and tokens alike, values
// within 1e-6 (a mark's token value comes through its bearing).
std::string rows_differ(const FlightLog& a, const FlightLog& b) {
    if (a.rows() != b.rows()) return std::to_string(a.rows()) + " rows against " + std::to_string(b.rows());
    for (size_t r = 0; r < a.rows(); ++r) {
        const TokenValues x = a.row(r), y = b.row(r);
        bool same = a.time(r) == b.time(r) && x.size() == y.size();
        for (size_t i = 0; same && i < x.size(); ++i) same = x[i].first == y[i].first && std::abs(x[i].second - y[i].second) <= 1e-6;
        if (!same) return "row " + std::to_string(r + 1) + ": t=" + std::to_string(a.time(r)) + " " + text(x) + " against t=" + std::to_string(b.time(r)) + " " + text(y);
    }
    return "";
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

    // A token's digits swapped: the one a needle drawn reads is named, unless
    // another column gives it already.
    const std::set<uint32_t> ball_and_rotor = {69, 161};
    o.read = &ball_and_rotor;
    for (const auto& [header, note] : {std::pair<std::string, std::string>{"time,161,96", " (did you mean 69 for column 3? a needle drawn reads it)"},
                                       {"time,161,69,96", ""}}) {
        FlightLog log;
        const std::string path = temp_file("log_swapped.csv", header + "\n0,1,2" + (header.size() > 11 ? ",3" : "") + "\n");
        ASSERT_EQ(log.load(path, o), "") << header;
        const std::string column = header.size() > 11 ? "4" : "3";
        EXPECT_EQ(notes_of(log), path + ": column " + column + " (token 96) holds a token that no needle drawn reads; skipped" + note + "\n") << header;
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
        {"a quoted decimal comma between commas", "161,625\n0,0\n1,\"0,250\"\n", " line 3, column 2 (token 625): \"0,250\" is not a number"},
        {"time misspelt", "tiem,161\n0,1\n", " line 1: column 1 \"tiem\" is neither a token number nor time (seconds) or frame; did you mean time?"},
        {"time with its unit beside it", "time (s),161\n0,1\n",
         " line 1: column 1 \"time (s)\" is neither a token number nor time (seconds) or frame; did you mean time?"},
        {"a token with a letter for a digit", "time,16l\n0,1\n", " line 1: column 2 \"16l\" is not a token number (a whole number, e.g. 161); did you mean 161?"},
        {"a token's digits swapped", "time,652\n0,1\n",
         " line 1: no column holds a token that a needle drawn reads; did you mean 625 for column 2? a needle drawn reads it"},
        {"a second header with other columns", "time,161\n0,1\ntime,625\n0,2\n",
         " line 3: a second header, with other columns than line 1's (the logger started a new file here); split the log at this line"},
        {"an avionics log cut after its units", "#log_info, a=\"1\"\n#yyy-mm-dd, hh:mm:ss\n",
         ": the log ends inside its header: line 1 is an avionics log's metadata, line 2 its units, but no line names the columns; was the file cut short?"},
        {"the only row cut short", "time,625,161\n0,1", " line 2: the only row is cut short (2 of 3 cells); was the file cut short?"},
        {"a header cut short", "#log_info, a=\"1\"\n#yyy-mm-dd, hh:mm:ss, kt\n  Lcl Date, Lcl Time\n",
         " line 3: the header names 2 of the 3 columns its units line (line 2) gives; was the log cut inside its header?"},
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

// A logger that starts a new file writes its header again: the rows after
// it are read on, the seconds of the new file following the old one's, a
// clock running on as it does; one note says where.
TEST(FlightLog, ASecondHeaderIsANewFileOfTheLogger) {
    LogOptions o;
    o.read = &rpm_tokens;
    FlightLog log;
    const std::string seconds = temp_file("log_restart.csv", "time,161\n0,0\n1,4096\n\"time\",\"161\"\n0,8192\n1,12288\n");
    ASSERT_EQ(log.load(seconds, o), "");
    EXPECT_EQ(rows_of(log), "t=0 161=0 | t=1 161=4096 | t=2 161=8192 | t=3 161=12288");
    EXPECT_EQ(notes_of(log), seconds + ": the logger started a new file at line 4: a second header with the same columns; the rows after it are read on\n");

    // The data card's logger: its metadata, units and header lines again.
    std::string text = test::avionics_log;
    const std::string head = text.substr(0, text.find("2026"));
    text.insert(text.find("2026-05-01, 10:00:02"), head);
    Gauges g;
    preview::ColumnMap map;
    ASSERT_EQ(map.load(temp_file("log_restart.map", test::avionics_map), g.all), "");
    o.read = &g.tokens;
    o.map = &map;
    const std::string card = temp_file("log_restart_card.csv", text);
    FlightLog twin;
    ASSERT_EQ(log.load(card, o), "");
    ASSERT_EQ(twin.load(temp_file("log_twin.csv", test::avionics_as_tokens)), "");
    EXPECT_EQ(rows_differ(log, twin), "");
    EXPECT_NE(notes_of(log).find(card + ": the logger started a new file at line 10: a second header"), std::string::npos) << notes_of(log);
}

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
    EXPECT_EQ(rows_differ(log, twin), "");
    EXPECT_EQ(log.line(0), 6) << "the first kept row";
    const std::string notes = notes_of(log);
    for (const std::string& want : {
             path + ": 1 column that the map does not name skipped (\"volt1\")\n",
             path + ": the first 2 rows (from line 4) skipped: column 5 \"E1 RPM\" (token 625, RPM E column) has no value before line 6\n",
             path + ": the clock steps back at 1 row (first at line 9, by 2 s); the rows keep their order on a timeline that runs on\n",
             path + ": column \"LatAc\" (AS slip ball) above 0.25 G on 1 row, up to 0.5 (the needle rests at the ball at the left of the tube)\n",
             path + ": column \"E1 OilT\" (op oil temperature) below 75 deg F on 1 row, down to 60 (the needle below the 75 mark)\n",
             path + ": column \"E1 OilT\" (op oil temperature) above 245 deg F on 1 row, up to 260 (the needle rests where green meets amber, 245)\n",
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
    const std::map<uint32_t, std::string> said = {{61, "IAS 10 knots"},   {625, "E1 RPM 1890 rpm"}, {156, "E1 MAP 14.5 inHg"},
                                                  {69, "LatAc -0.125 G"}, {147, "E1 OilT 120 deg F"}};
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
                                       "op lower fuel = FQtyL gal\n"
                                       "op ammeter = amp1 A readings -\n"
                                       "RPM R column = RPM % readings 0 61 -\n"
                                       "e1 slip ball = LatAc G readings 0.25 0 -0.25\n"
                                       "AS slip ball = LatAc G readings -0.25 0 0.25\n"
                                       "op ammeter = \"\" A readings -14 65\n");
    const std::string err = map.load(path, g.all);
    const std::string want[] = {
        path + " line 2: expected NEEDLE = COLUMN UNIT",
        path + " line 3: no needle \"AS airspede\"; did you mean AS airspeed?; the needles: RPM R column, RPM E column, MP manifold pressure, AS slip ball, AS airspeed",
        path + " line 4: MP manifold pressure reads inHg, the line says knots (a speed); it takes inHg, hPa, mbar, kPa, PSI or bar",
        path + " line 5: an rpm column needs the rpm that reads 100 % RPM, e.g. rated 2700",
        path + " line 6: op lower fuel's face gives no reading a number; give them theirs with readings (gauge-preview tokens lists them), e.g. readings 0 - - - 1",
        path + " line 7: readings: op ammeter has 7 readings (gauge-preview tokens lists them), the line gives 1 (- for one left as it is)",
        path + " line 8: readings: row 2 (a number for each calibration row) is 60 % RPM on the face; give - or 60",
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

// A line's unit is any of the needle's quantity, converted exactly: each
// value below is the face's reading at a row (60 knots, 20 inHg, 245 deg F,
// 115 PSI, 60 % RPM) in another unit, worked out from the units'
// definitions (the knot 1852 m an hour, the mile 1609.344 m, the foot
// 0.3048 m; the inch of mercury 3386.388640341 Pa, the PSI
// 6894.757293168 Pa; deg C and K from deg F), and must land on that row's
// token value.
TEST(ColumnMap, UnitsOfTheNeedlesQuantityConvertExactly) {
    Gauges g;
    const struct {
        const char* line;
        double value, token;
    } cases[] = {
        {"AS airspeed = IAS knots", 60, 60},
        {"AS airspeed = IAS km/h", 111.12, 60},
        {"AS airspeed = IAS mph", 69.04676688141255, 60},
        {"AS airspeed = IAS m/s", 30.866666666666667, 60},
        {"AS airspeed = IAS ft/s", 101.26859142607174, 60},
        {"MP manifold pressure = MAP hPa", 677.2777280682001, 11468},
        {"MP manifold pressure = MAP mbar", 677.2777280682001, 11468},
        {"MP manifold pressure = MAP kPa", 67.72777280682001, 11468},
        {"op oil temperature = OilT deg C", 118.33333333333333, 16384},
        {"op oil temperature = OilT \xC2\xB0" "C", 118.33333333333333, 16384},
        // A map saved in the Windows code page: the degree sign one byte.
        {"op oil temperature = OilT \xB0" "C", 118.33333333333333, 16384},
        {"op oil temperature = OilT \xB0" "F", 245, 16384},
        {"op oil temperature = OilT K", 391.4833333333333, 16384},
        {"op oil pressure = OilP bar", 7.928970887143615, 49152},
        {"op oil pressure = OilP kPa", 792.8970887143615, 49152},
        {"RPM E column = RPM rpm rated 2700", 1620, 60},
        {"RPM E column = RPM % RPM", 60, 60},
        {"op lower fuel = FQty L readings 0 - - 45 90", 45, 59.37341202},
        {"op lower fuel = FQty imp gal readings 0 - - 10 20", 20, 91},
        {"AS slip ball = LatAc m/s2 readings -2.4516625 0 2.4516625", -2.4516625, 127},
        {"AS slip ball = LatAc m/s2 readings -0.25 0 0.25 G", -2.4516625, 127},
        // 12 US gal of avgas at 0.72 kg a litre: 12 * 3.785411784 * 0.72 kg,
        // over 0.45359237 kg a pound.
        {"op lower fuel = FQty lb density 0.72 readings 0 - - 12 24 US gal", 72.10429446544701, 59.37341202},
        {"op lower fuel = FQty kg density 0.72 readings 0 - - 45.42494141 90.84988282 L", 32.70595781, 59.37341202},
        // A map written with one number for each calibration row, as maps
        // gave them before every printed mark was a reading, reads as it
        // did: the lower fuel's two rows, halfway between them in travel.
        {"op lower fuel = FQty L readings 0 90", 45, 45.5},
        {"op lower fuel = FQty L readings 0 90", 90, 91},
        {"op oil pressure = OilP bar readings 0 -", 0, 0},
    };
    for (const auto& c : cases) {
        preview::ColumnMap map;
        const std::string err = map.load(temp_file("log_unit.map", std::string(c.line) + "\n"), g.all);
        EXPECT_EQ(err, "") << c.line;
        if (!err.empty()) continue;
        int held = 7;
        EXPECT_NEAR(map.columns()[0].to_token(c.value, held), c.token, 1e-6 * std::max(1.0, c.token)) << c.line << " at " << c.value;
        EXPECT_EQ(held, 0) << c.line << " at " << c.value;
    }
}

// Mistakes of names and units, each told by its likely cause.
TEST(ColumnMap, NamesAndUnitsToldByTheirLikelyCause) {
    Gauges g;
    const struct {
        const char* line;
        std::string expected;  // after "FILE line 1: "
    } lines[] = {
        {"op lower fuel = FQtyL furlongs readings 0 - - 12 24",
         "op lower fuel reads fuel quantity, the line says furlongs, a unit this reader does not know; it takes US gal, imp gal, L, lb or kg"},
        {"e1 slip ball = LatAc knots readings -0.25 0 0.25",
         "e1 slip ball reads lateral acceleration, the line says knots (a speed); it takes G, m/s2 or ft/s2"},
        {"AS airspeed = IAS PSI", "AS airspeed reads knots, the line says PSI (a pressure); it takes knots, mph, km/h, ft/s or m/s"},
        {"op oil temperature = E1 OilT deg F", "put names with spaces in quotes: \"E1 OilT\" deg F"},
        {"RPM R colum = \"E1 RPM\" rpm rated 2700",
         "no needle \"RPM R colum\"; did you mean RPM R column?; the needles: RPM R column, RPM E column, MP manifold pressure, AS slip ball, "
         "AS airspeed, e1 slip ball, op cylinder-head temperature, op ammeter, op lower fuel, op oil temperature, op upper fuel, op oil pressure"},
        {"RPM E column = \"E1 RPM\" rpm", "an rpm column needs the rpm that reads 100 % RPM, e.g. rated 2700"},
        {"op lower fuel = FQtyL lb readings 0 - - 12 24 US gal",
         "a column in lb against readings in US gal needs the fuel's density: density KG/L, e.g. density 0.72 for avgas"},
        {"op lower fuel = FQtyL gal density 0.72 readings 0 - - 12 24", "density is for a fuel column by mass against readings by volume, or the other way"},
        {"MP manifold pressure = MAP hPa readings - - - - - - - - inHg", "readings: MP manifold pressure's readings are in the face's inHg; drop inHg"},
    };
    for (const auto& l : lines) {
        preview::ColumnMap map;
        const std::string path = temp_file("log_names.map", std::string(l.line) + "\n");
        EXPECT_EQ(map.load(path, g.all), path + " line 1: " + l.expected) << l.line;
    }

    // A column the log's header names otherwise, as a near spelling or as
    // another program writes the same property.
    LogOptions o;
    o.read = &g.tokens;
    const struct {
        const char* header;
        const char* line;
        const char* meant;
    } columns[] = {
        {"time,E1 OilP", "op oil pressure = \"E1 OilPr\" PSI readings 0 - - - -", "E1 OilP"},
        {"time,/fdm/jsbsim/propulsion/engine/engine-rpm", "RPM E column = propulsion/engine[0]/engine-rpm rpm rated 2700",
         "/fdm/jsbsim/propulsion/engine/engine-rpm"},
    };
    for (const auto& c : columns) {
        preview::ColumnMap map;
        const std::string m = temp_file("log_column.map", std::string(c.line) + "\n");
        ASSERT_EQ(map.load(m, g.all), "") << c.line;
        o.map = &map;
        const std::string csv = temp_file("log_column.csv", std::string(c.header) + "\n0,1\n");
        FlightLog log;
        const std::string column = map.columns()[0].column;
        EXPECT_EQ(log.load(csv, o), m + " line 1: column \"" + column + "\" is not in the header of " + csv + " (line 1); did you mean \"" + c.meant + "\"?");
    }
}

// At engine start the cylinders and the oil are at the air's temperature.
// Below a face's lowest figure the needle goes on along the scale of the two
// lowest (200 and 350 deg F: the 200 mark at gauge pixel (309, 536.5),
// bearing 337.586 from the pivot (362, 665); the 350 mark at bearing 6.664)
// down to its rest left of the band (the table's first row, bearing
// 322.009), which it reaches at 119.645 deg F; token values linear in the
// turn from the rest to row 2 (bearing 11.545, 800000). Oil temperature
// likewise: 75 at bearing 331.106, 180 at 9.556, the rest at 319.677 from
// 43.790 deg F down, row 2 at 2.883 (8000).
TEST(FlightLog, AColdEngineReadsCold) {
    Gauges g;
    const struct {
        const char* name;
        const char* line;
        int needle;          // of op, chain order
        const char* cells;   // two rows: the cold value, then a warm one
        double token, bearing;
        const char* note;    // after "FILE: column "
    } cases[] = {
        {"CHT 68 deg F rests left of the band", "op cylinder-head temperature = \"E1 CHT1\" deg F", 0, "68\n1,350", 0, 322.009,
         "\"E1 CHT1\" (op cylinder-head temperature) below 200 deg F on 1 row, down to 68 (the needle below the 200 mark; at 119.6 deg F and below it "
         "rests left of the band)"},
        {"CHT 20 deg C likewise", "op cylinder-head temperature = \"E1 CHT1\" deg C", 0, "20\n1,176.66666666666666", 0, 322.009,
         "\"E1 CHT1\" (op cylinder-head temperature) below 93.3333 deg C on 1 row, down to 20 (the needle below the 200 mark; at 48.7 deg C and below it "
         "rests left of the band)"},
        {"CHT 180 deg F between the rest and the 200 mark", "op cylinder-head temperature = \"E1 CHT1\" deg F", 0, "180\n1,350", 188929.6695, 333.709,
         "\"E1 CHT1\" (op cylinder-head temperature) below 200 deg F on 1 row, down to 180 (the needle below the 200 mark)"},
        {"oil 69 deg F just below the 75 mark", "op oil temperature = \"E1 OilT\" deg F", 3, "69\n1,180", 1709.2250, 328.909,
         "\"E1 OilT\" (op oil temperature) below 75 deg F on 1 row, down to 69 (the needle below the 75 mark)"},
        {"oil 40 deg F rests left of the band", "op oil temperature = \"E1 OilT\" deg F", 3, "40\n1,180", 0, 319.677,
         "\"E1 OilT\" (op oil temperature) below 75 deg F on 1 row, down to 40 (the needle below the 75 mark; at 43.8 deg F and below it "
         "rests left of the band)"},
    };
    for (const auto& c : cases) {
        const preview::NeedleModel& n = g.models["op"].needles[size_t(c.needle)];
        preview::ColumnMap map;
        ASSERT_EQ(map.load(temp_file("log_cold.map", std::string(c.line) + "\n"), g.all), "") << c.name;
        LogOptions o;
        o.read = &g.tokens;
        o.map = &map;
        const std::string column = map.columns()[0].column;
        const std::string csv = temp_file("log_cold.csv", "time," + column + "\n0," + c.cells + "\n");
        FlightLog log;
        ASSERT_EQ(log.load(csv, o), "") << c.name;
        const double start = log.row(0)[0].second;
        EXPECT_NEAR(start, c.token, 0.01) << c.name;
        EXPECT_NEAR(geometry::turn(c.bearing, preview::needle_direction(n, start)), 0, 0.01) << c.name << ": expected the needle at " << c.bearing
                                                                                               << ", drawn at " << preview::needle_direction(n, start);
        EXPECT_EQ(notes_of(log), csv + ": column " + c.note + "\n") << c.name;
    }
}

// A value held at an end of the face, told as the pilot would see the
// needle: the end's reading in the column's unit and where the needle
// rests, and a printed figure past it that no token value reaches. The
// ammeter's ends are worked out from its ticks' places: at rest (straight
// up, 5.108 degrees past the -35 tick toward the 0 tick, 16.297 away) it
// reads -24.03 A; where the callback stops it, token 91 of the table's 130,
// 22.915 degrees, 11.726 past the 0 tick toward the +35 (14.473 away), it
// reads 28.3566 A.
TEST(FlightLog, AHeldValueIsToldAsThePilotSeesIt) {
    Gauges g;
    LogOptions o;
    o.read = &g.tokens;
    const struct {
        const char* line;
        const char* log;
        const char* note;  // after "FILE: column "
    } cases[] = {
        {"RPM R column = rpm rpm rated 2700", "time,rpm\n0,2700\n1,2970\n",
         "\"rpm\" (RPM R column) above 2700 rpm on 1 row, up to 2970 (the needle rests at the R column's 100; the face's 110 % RPM mark lies past its travel)"},
        {"op ammeter = amp1 A", "time,amp1\n0,-30\n1,0\n",
         "\"amp1\" (op ammeter) below -24.03 A on 1 row, down to -30 (the needle rests straight up, left of the centre tick; the face's -35 A mark lies past its travel)"},
        {"op ammeter = amp1 A", "time,amp1\n0,40\n1,0\n",
         "\"amp1\" (op ammeter) above 28.3566 A on 1 row, up to 40 (the needle rests between the centre tick and the +35 tick, where the callback stops it; "
         "the face's 35 A mark lies past its travel)"},
    };
    for (const auto& c : cases) {
        preview::ColumnMap map;
        ASSERT_EQ(map.load(temp_file("log_held.map", std::string(c.line) + "\n"), g.all), "") << c.line;
        o.map = &map;
        FlightLog log;
        const std::string csv = temp_file("log_held.csv", c.log);
        ASSERT_EQ(log.load(csv, o), "") << c.line;
        EXPECT_EQ(notes_of(log), csv + ": column " + c.note + "\n") << c.line;
    }
}

}  // namespace
