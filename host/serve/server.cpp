// gauge-preview serve: the command line, the panel and the flight log it
// names, and the listener, run on one thread (Boost.Beast over Asio).
//
// The layers, each in its own file:
//   http_session  the listener and HTTP connections: limits, deadlines, the page
//   guard         who may talk to the server: Host, Origin, Referer, the run's token
//   ws_session    one page's WebSocket: framing, coalesced writes, fairness
//   protocol      a page's requests, read from text
//   live_panel    the panel every page shares: values, moves, undo, save, reload
//   atomic_file   (host/) saving a file so that it is always whole
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <ctime>
#include <cstdio>
#include <functional>
#include <optional>

#include "host/sys/atomic_file.h"
#include "host/sys/random.h"
#include "host/log/column_map.h"
#include "host/log/datagram.h"
#include "host/log/flight_log.h"
#include "host/log/value_grammar.h"
#include "host/module/module_host.h"
#include "host/panel/panel_edit.h"
#include "host/panel/panel_load.h"
#include "host/sys/paths.h"
#include "host/module/readings.h"
#include "host/serve/http_session.h"
#include "host/serve/live_panel.h"
#include "host/serve/live_source.h"
#include "host/serve/serve.h"
#include "host/serve/token_file.h"

namespace preview::serve {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

struct UsageError {
    std::string what;
};


struct Options {
    std::string module, panel, window, csv, map, listen = "127.0.0.1";
    int port = 8080;
    std::string live, live_columns, record;  // --live udp:PORT and its options
    int live_port = -1;
};

// The command line has been checked against serve's row of the command
// table: its options are serve's, a file option names a file, --map comes
// with --csv and --window with --panel, and it names one module.
Options parse(const CommandLine& cl) {
    Options o;
    if (auto v = cl.value("--live")) {
        if (!parse_live_source(*v, o.live_port))
            throw UsageError{"--live " + *v + ": expected udp:PORT, the UDP port a simulator sends its datagrams to, e.g. --live udp:5005"};
        o.live = *v;
    }
    if (auto v = cl.value("--live-columns")) {
        if (v->empty()) throw UsageError{"--live-columns needs the names of the values in order, e.g. --live-columns time,156,161"};
        o.live_columns = *v;
    }
    if (auto v = cl.value("--record")) o.record = *v;
    if (auto v = cl.value("--panel")) o.panel = *v;
    if (auto v = cl.value("--port")) {
        char* e = nullptr;
        const long p = std::strtol(v->c_str(), &e, 10);
        if (v->empty() || *e || p < 0 || p > 65535) throw UsageError{"--port " + *v + ": expected a port number from 0 to 65535 (0: any free port)"};
        o.port = int(p);
    }
    if (auto v = cl.value("--listen")) o.listen = *v;
    if (auto v = cl.value("--csv")) {
        if (!o.live.empty()) throw UsageError{"--csv and --live are two sources of the needles' values; give one"};
        o.csv = *v;
    }
    if (auto v = cl.value("--map")) o.map = *v;
    if (auto v = cl.value("--window")) o.window = *v;
    o.module = cl.positional.at(1);
    return o;
}

// How Ctrl-C reaches the server's thread: the console handler runs on a
// thread of its own and only posts this.
std::function<void()>* stopping = nullptr;
asio::io_context* running = nullptr;

// A message of several lines, each but the first given the prefix that the
// first gets where it is printed.
std::string every_line(std::string err) {
    for (size_t at = err.find('\n'); at != std::string::npos; at = err.find('\n', at + 1)) err.insert(at + 1, "gauge-preview: ");
    return err;
}

// The column map of --map, every needle of the module one it may name.
// `whole`: every mistake ends the run; otherwise those of some lines are
// told with the log's, in one run.
void read_map(const Options& o, ModuleHost& host, const std::function<const GaugeModel*(const std::string&)>& model, ColumnMap& map, bool whole) {
    std::vector<const GaugeModel*> all;
    for (const std::string& g : host.gauge_names())
        if (const GaugeModel* m = model(g)) all.push_back(m);
    if (std::string err = map.load(o.map, all); !err.empty() && (whole || map.columns().empty())) throw UsageError{every_line(err)};
}

// The flight log of --csv, held whole for playing (through the column map
// of --map when given), each value at a moment on the straight line between
// the rows on either side of it. Columns of tokens that no gauge of the
// panel reads are skipped.
Playback read_log(const Options& o, ModuleHost& host, const std::function<const GaugeModel*(const std::string&)>& model,
                  const std::set<uint32_t>& read) {
    ColumnMap map;
    if (!o.map.empty()) read_map(o, host, model, map, false);
    LogOptions lo;
    lo.read = &read;
    lo.map = o.map.empty() ? nullptr : &map;
    auto log = std::make_shared<FlightLog>();
    if (const std::string err = log->load(o.csv, lo); !err.empty()) throw UsageError{every_line(err)};
    for (const std::string& note : log->notes()) std::printf("%s\n", note.c_str());
    Playback p;
    p.name = o.csv;
    p.rows = log->rows();
    p.timed = log->timed();
    p.first = log->start();
    p.last = log->end();
    p.tokens = log->tokens();
    p.at = [log](double t) { return log->at(t); };
    if (!o.map.empty()) p.own = [log](double t) { return log->own_at(t); };
    return p;
}

// The reader of --live's datagrams: the names of --live-columns, or of the
// map's columns line.
DatagramReader read_live_columns(const Options& o, const ColumnMap* map, const std::set<uint32_t>& read) {
    std::vector<std::string> names;
    std::string given;
    if (!o.live_columns.empty()) {
        if (!split_csv_line(o.live_columns, ',', names)) throw UsageError{"--live-columns " + o.live_columns + ": a quote is not closed"};
        given = "--live-columns";
    } else if (map && map->columns_line()) {
        names = map->live_columns();
        given = map->name() + " line " + std::to_string(map->columns_line());
    } else {
        throw UsageError{"--live " + o.live + " needs the names of the values in the order they come: --live-columns NAME,NAME,... or a line "
                         "columns NAME,NAME,... in --map FILE"};
    }
    DatagramReader reader;
    if (std::string err = reader.open(names, given, map, &read); !err.empty()) throw UsageError{every_line(err)};
    for (const std::string& note : reader.notes()) std::printf("%s\n", note.c_str());
    return reader;
}

// A file for the next recording that no file has: FILE, then FILE-2.csv, ...
std::string free_record_path(const std::string& first) {
    const size_t slash = first.find_last_of("/\\");
    const size_t dot = first.rfind('.');
    const bool has_ext = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    const std::string stem = has_ext ? first.substr(0, dot) : first, ext = has_ext ? first.substr(dot) : ".csv";
    if (path_kind(first) == PathKind::missing) return first;
    for (int k = 2; k < 10000; ++k)
        if (std::string p = stem + "-" + std::to_string(k) + ext; path_kind(p) == PathKind::missing) return p;
    return stem + "-" + random_hex(4) + ext;
}

// A live stream (--live): the map its datagrams are read by, the feed that
// reads, counts and records them, the socket, and the Record button.
struct LiveRun {
    LiveRun(const Options& o, LivePanel& panel) : record_first(o.record), panel(panel) {}

    // Reads the map and the names, listens, starts --record's recording and
    // the socket. False (told) when the port cannot be had; a usage error
    // is thrown.
    bool open(const Options& o, ModuleHost& host, const std::function<const GaugeModel*(const std::string&)>& model, const std::set<uint32_t>& read,
              asio::io_context& ioc, const asio::ip::address& address) {
        if (!o.map.empty()) read_map(o, host, model, map, true);
        feed.emplace(o.live, read_live_columns(o, o.map.empty() ? nullptr : &map, read));
        source.emplace(ioc, *feed, panel, !address.is_loopback());
        if (const std::string why = source->open(address, o.live_port); !why.empty()) {
            std::fprintf(stderr, "gauge-preview: cannot listen for --live on %s udp port %d: %s\n", o.listen.c_str(), o.live_port, why.c_str());
            return false;
        }
        feed->rename("udp:" + std::to_string(source->port()));
        if (!o.record.empty()) {
            std::string message;
            if (const std::string err = feed->start_recording(o.record, message); !err.empty()) throw UsageError{"--record " + err};
            std::printf("%s\n", message.c_str());
        }
        panel.set_live([this] { return feed->status(steady_seconds()); }, [this] { return record(); });
        source->start();
        return true;
    }

    // The Record button: stops the recording under way, or starts one in a
    // file that no file has yet (beside --record's, or here).
    Reply record() {
        std::string message, err;
        if (feed->recording()) {
            err = feed->stop_recording(message);
        } else {
            if (record_first.empty()) {
                const std::time_t now = std::time(nullptr);
                char b[40];
                std::strftime(b, sizeof b, "live-%Y%m%d-%H%M%S.csv", std::localtime(&now));
                record_first = b;
            }
            err = feed->start_recording(free_record_path(record_first), message);
        }
        if (!err.empty()) return Reply{409, err, panel.revision(), {}};
        std::printf("%s\n", message.c_str());
        std::fflush(stdout);
        panel.values_changed();  // the badge shows it at once
        return Reply{200, message, panel.revision(), {}};
    }

    // The run's end: the socket closed, what came told, the recording ended.
    void finish() {
        source->close();
        std::printf("%s\n", feed->summary().c_str());
        std::string message;
        if (!feed->recording()) return;
        if (const std::string err = feed->stop_recording(message); !err.empty()) std::fprintf(stderr, "gauge-preview: %s\n", err.c_str());
        else std::printf("%s\n", message.c_str());
    }

    ColumnMap map;
    std::optional<LiveFeed> feed;
    std::optional<LiveSource> source;
    std::string record_first;  // the recording's first file: --record's, or the button's first
    LivePanel& panel;
};

BOOL WINAPI on_console(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
    if (running && stopping) asio::post(*running, *stopping);
    return TRUE;
}

// The module's gauges, each one's model read once when first asked for.
struct Gauges {
    ModuleHost host;
    std::map<std::string, GaugeModel> models;
    const GaugeModel* model(const std::string& name) {
        if (!models.count(name)) {
            if (!host.find(name)) return nullptr;
            if (const std::string err = host.model(name, models[name]); !err.empty()) throw UsageError{err};
            attach_face_readings(models[name]);
        }
        return &models[name];
    }
};

LivePanel open_panel(const Options& o, const GaugeSet& set, const LivePanel::Models& model, const LivePanel::Load& load) {
    OpenedPanel opened = open_panel_file(o.panel, o.window, model, set, load);
    if (!opened.error.empty()) throw UsageError{every_line(opened.error)};
    for (const std::string& w : opened.warnings) std::fprintf(stderr, "gauge-preview: %s\n", w.c_str());
    for (const std::string& n : opened.notes) std::printf("%s\n", n.c_str());
    // What a killed run left beside the file while saving it.
    if (path_kind(o.panel) == PathKind::file) remove_stale_temporaries(o.panel);
    return std::move(*opened.panel);
}

// Without --panel: every gauge side by side at half size, low enough that
// what reaches above a gauge's top edge shows.
LivePanel side_by_side(const Options& o, Gauges& g, const LivePanel::Models& model) {
    std::vector<Placement> gauges;
    int x = 10, top = 0;
    for (const std::string& n : g.host.gauge_names())
        if (const GaugeModel* m = g.model(n)) top = std::max(top, int(std::ceil(-m->extent.y0 * 0.5)));
    for (const std::string& n : g.host.gauge_names()) {
        const GaugeModel* m = g.model(n);
        if (!m) continue;
        const Box b{x, 10 + top, int(std::lround(m->rect.width() * 0.5)), int(std::lround(m->rect.height() * 0.5))};
        gauges.push_back(Placement{m, n, b, 0});
        x += b.width + 10;
    }
    if (gauges.empty()) throw UsageError{o.module + " has no gauges"};
    return LivePanel(model, path_stem(o.module), std::move(gauges));
}

// Listens where --listen and --port say: the port listened on, or nothing
// (told why) when it cannot.
std::optional<int> listen_on(const Options& o, const asio::ip::address& address, tcp::acceptor& acceptor) {
    error_code ec;
    const tcp::endpoint want{address, uint16_t(o.port)};
    acceptor.open(want.protocol(), ec);
    if (!ec) acceptor.set_option(asio::socket_base::reuse_address(false), ec);
    if (!ec) acceptor.bind(want, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        const std::string why = ec == asio::error::address_in_use ? "another program listens on it; choose another with --port, or --port 0 for any free one"
                                : ec.value() == WSAEADDRNOTAVAIL ? "this machine has no such address"
                                : ec == asio::error::access_denied         ? "not allowed"
                                                                           : ec.message();
        std::fprintf(stderr, "gauge-preview: cannot listen on %s port %d: %s\n", o.listen.c_str(), o.port, why.c_str());
        return std::nullopt;
    }
    return acceptor.local_endpoint().port();
}

// The token that lets a page change the panel: kept for the panel file
// between runs (so a page open across a restart goes on editing), made
// anew for a run without one.
std::string token_for(const Options& o) {
    if (o.panel.empty()) return random_hex(16);
    std::string note;
    std::string token = kept_token(o.panel, note);
    if (!note.empty()) std::printf("%s\n", note.c_str());
    return token.empty() ? random_hex(16) : token;
}

// Runs the server until Ctrl+C or a stop signal: no new connections, every
// page told the server is going (close 1001), then a moment for those
// closes to go out.
void run_until_stopped(asio::io_context& ioc, tcp::acceptor& acceptor, Hub& hub) {
    asio::steady_timer last_moment(ioc);
    bool stop_begun = false;
    std::function<void()> stop = [&] {
        if (stop_begun) return;
        stop_begun = true;
        error_code ignored;
        acceptor.close(ignored);
        hub.close_all();
        last_moment.expires_after(std::chrono::milliseconds(500));
        last_moment.async_wait([&](error_code) { ioc.stop(); });
    };
    stopping = &stop;
    running = &ioc;
    SetConsoleCtrlHandler(on_console, TRUE);
    asio::signal_set signals(ioc, SIGINT, SIGTERM);
    signals.async_wait([&](error_code ec, int) {
        if (!ec) stop();
    });
    ioc.run();
    SetConsoleCtrlHandler(on_console, FALSE);
    running = nullptr;
    stopping = nullptr;
}

int run(const CommandLine& cl, const std::function<void(const std::string&)>& listening) {
    const Options o = parse(cl);
    Gauges g;
    if (const std::string err = g.host.load(o.module); !err.empty()) throw UsageError{err};
    const LivePanel::Models model = [&g](const std::string& name) { return g.model(name); };
    const GaugeSet set{path_stem(o.module), g.host.gauge_names(),
                       [&](const std::string& n) {
                           const GaugeModel* m = g.model(n);
                           return Box{0, 0, m->rect.width(), m->rect.height()};
                       },
                       [&](const std::string& n) { return reach_of(*g.model(n)); }};
    // The panel file, read again on Reload and after a save: only a file
    // that cannot be read at all fails; its mistakes are the page's to mend.
    const std::string path = o.panel;
    LivePanel::Load load = [&set, path](LoadedPanel& out) { return load_panel(path, set, out); };
    LivePanel panel = o.panel.empty() ? side_by_side(o, g, model) : open_panel(o, set, model, load);

    error_code ec;
    const auto address = asio::ip::make_address(o.listen, ec);
    if (ec) throw UsageError{"--listen " + o.listen + ": expected an IP address such as 127.0.0.1"};
    asio::io_context ioc{1};
    tcp::acceptor acceptor{ioc};
    const std::optional<int> port = listen_on(o, address, acceptor);
    if (!port) return 1;
    const std::string shown = address.is_v6() ? "[" + o.listen + "]" : o.listen;

    std::set<uint32_t> read;  // what the panel's gauges read
    for (const auto& [name, m] : g.models)
        for (const NeedleModel& n : m.needles) read.insert(n.token);
    if (!o.csv.empty()) panel.set_log(read_log(o, g.host, model, read));
    // The live stream: its datagrams read by the map's columns, or by token.
    std::optional<LiveRun> live_run;
    if (!o.live.empty()) {
        live_run.emplace(o, panel);
        if (!live_run->open(o, g.host, model, read, ioc, address)) return 1;
    }
    // Values set by the requests at hand are drawn once they are all taken.
    panel.defer_with([&ioc](std::function<void()> f) { asio::post(ioc, std::move(f)); });
    Hub hub(panel);
    Site site{hub, *port, token_for(o)};
    accept_connections(acceptor, site);

    const std::string page = "http://" + (address.is_unspecified() ? std::string("127.0.0.1") : shown) + ":" + std::to_string(*port) +
                             "/?token=" + site.token;
    if (live_run)
        std::printf("live: datagrams of %zu values on udp:%d%s\n", live_run->feed->reader().names().size(), live_run->source->port(),
                    address.is_loopback() ? " from this machine" : "");
    std::printf("open %s\n", page.c_str());
    const size_t count = panel.gauge_count();
    const size_t windows = panel.window_count();
    std::printf("serving %zu gauge%s of %s%s%s%s; Ctrl+C stops\n", count, count == 1 ? "" : "s", o.module.c_str(),
                o.panel.empty() ? "" : " placed by ", o.panel.c_str(),
                windows > 1 ? (", window " + panel.shown_window() + " of " + std::to_string(windows) + " (the page switches to the others)").c_str() : "");
    std::fflush(stdout);
    if (listening) listening(page);
    run_until_stopped(ioc, acceptor, hub);
    // Close what is still open before the module goes.
    error_code ignored;
    acceptor.close(ignored);
    hub.clear();
    if (live_run) live_run->finish();
    std::printf("stopped\n");
    std::fflush(stdout);
    return 0;
}

}  // namespace

int serve_main(const CommandLine& cl) { return serve_main(cl, {}); }

int serve_main(const CommandLine& cl, const std::function<void(const std::string& page)>& listening) {
    try {
        return run(cl, listening);
    } catch (const UsageError& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "gauge-preview: %s\n", e.what.c_str());
        return 2;
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "gauge-preview: serve stopped: %s\n", e.what());
        return 1;
    }
}

}  // namespace preview::serve
