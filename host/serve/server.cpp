// The web server of gauge-preview serve (Boost.Beast over Asio, one thread).
//
// HTTP serves the embedded page and its assets and nothing else (a query
// after the path is ignored), and takes POST /save and POST /reload; /ws
// is the WebSocket through which a page drives the panel. Every page
// shares one panel: a value set or a gauge moved in one tab is drawn once
// and sent to every tab.
//
// Limits (each answered, then the connection closed; the server carries on):
//   request line         2 KiB             414
//   request line+headers 10 KiB            431
//   body                 64 KiB            413
//   malformed request, two Host headers    400
//   open connections     64                503 to the next
//   WebSocket message    4 KiB             close 1009 (over 1 MiB: the connection is dropped
//                                          after the close frame, without waiting for the page's)
//   binary message                         close 1003
//   malformed message                      close 1007
// A request whose Host is not this server's address (a page of another
// site reaching it through its own name), or whose Origin is another site's,
// gets 403.
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <sstream>

#include "common/json.h"
#include "gauges/geometry.h"
#include "host/flight_log.h"
#include "host/module_host.h"
#include "host/paths.h"
#include "host/readings.h"
#include "host/serve/assets.h"
#include "host/panel/panel_load.h"
#include "host/serve/serve.h"

namespace preview::serve {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using beast::error_code;

namespace {

constexpr size_t request_line_limit = 2048;
constexpr size_t header_limit = 10240;
constexpr size_t body_limit = 65536;
constexpr size_t message_limit = 4096;
constexpr size_t message_hard_limit = 1 << 20;
constexpr auto request_timeout = std::chrono::seconds(30);
constexpr int connection_limit = 64;

// Connections open now, HTTP and WebSocket.
int open_connections = 0;
struct Counted {
    Counted() { ++open_connections; }
    ~Counted() { --open_connections; }
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;
};

struct UsageError {
    std::string what;
};

// JSON strings and numbers through the one writer.
std::string json_string(const std::string& s) { return json::quote(s); }
std::string json_number(double v) { return json::number(v); }

// A token's value as the pages see it: NaN, a value the host takes on
// purpose ("set SEQ 161 nan", as --set 161=nan), goes as the string "nan".
std::string json_value(double v) {
    if (std::isnan(v)) return "\"nan\"";
    return json_number(v);
}

// A Host header that names this server: "localhost" or an address, with
// its port. A page of another site that has its name point here names that
// site instead, and is refused.
bool our_host(const std::string& host, int port) {
    const auto colon = host.rfind(':');
    if (colon == std::string::npos || host.substr(colon + 1) != std::to_string(port)) return false;
    std::string name = host.substr(0, colon);
    if (name == "localhost") return true;
    if (name.size() > 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
    else if (name.find(':') != std::string::npos) return false;
    error_code ec;
    asio::ip::make_address(name, ec);
    return !ec;
}

// A flight log held whole for playing, read by the host's log reader: its
// rows' times (seconds; row number / 30 without a time column) and values.
struct Log {
    std::string name;  // as typed
    std::vector<uint32_t> tokens;
    bool timed = false;
    std::vector<double> times;
    std::vector<double> values;  // tokens.size() per row
    size_t rows() const { return times.size(); }

    // The values at time t: each on the straight line between the rows on
    // either side of it, the first or last row beyond the ends.
    std::vector<std::pair<uint32_t, double>> at(double t) const {
        const size_t n = tokens.size();
        size_t b = size_t(std::upper_bound(times.begin(), times.end(), t) - times.begin());
        const size_t a = b == 0 ? 0 : b - 1;
        if (b >= rows()) b = rows() - 1;
        const double span = times[b] - times[a];
        const double u = b > a && span > 0 ? std::clamp((t - times[a]) / span, 0.0, 1.0) : 0.0;
        std::vector<std::pair<uint32_t, double>> out;
        for (size_t i = 0; i < n; ++i) out.push_back({tokens[i], values[a * n + i] + (values[b * n + i] - values[a * n + i]) * u});
        return out;
    }
};

constexpr size_t log_row_limit = 1000000;

class WsSession;

// What every page shares: the module's gauges on one panel, and the panel
// file it came from.
class Panel {
public:
    // Reads a panel file's bytes into the panel model: the window shown and
    // its gauge lines of ours (their boxes with sizes left out filled in).
    // "" or its mistakes, one a line.
    using Scan = std::function<std::string(const std::string& bytes, PanelFile& file, size_t& window, std::vector<size_t>& lines)>;

    Panel(std::map<std::string, GaugeModel>& models, std::vector<std::string> order, std::vector<Box> boxes,
          std::string path, PanelFile file, size_t window, std::vector<size_t> lines, Scan scan)
        : models_(models), names_(std::move(order)), path_(std::move(path)), file_(std::move(file)), scan_(std::move(scan)),
          window_(window), lines_(std::move(lines)), view_(placed(boxes), Style{}, window_size().first, window_size().second) {
        loaded_ = file_.bytes;
        read_boxes_ = boxes;
        view_.image();  // drawn now, so every gauge has its needles' directions
    }

    Compositor& view() { return view_; }
    // The picture's index of our gauge `i`.
    size_t slot(size_t i) const { return slots_.at(i); }
    const Log& log() const { return log_; }
    void set_log(Log log) { log_ = std::move(log); }
    std::set<std::shared_ptr<WsSession>>& sessions() { return sessions_; }

    std::string state_json() const;
    std::string values_json() const;
    bool known_token(uint32_t t) const {
        for (const auto& [name, m] : models_)
            for (const NeedleModel& n : m.needles)
                if (n.token == t) return true;
        return false;
    }
    size_t gauge_count() const { return names_.size(); }

    void frame_changed(const Rect& r);
    void layout_changed();
    void values_changed();

    // POST /save and POST /reload: the HTTP status and a JSON body.
    std::pair<http::status, std::string> save();
    std::pair<http::status, std::string> reload();

private:
    // The window's gauges in file order, ours at `boxes` (one per gauge of
    // ours), other modules' as placeholders where their lines put them.
    std::vector<Placement> placed(const std::vector<Box>& boxes) {
        std::vector<Placement> v;
        slots_.clear();
        if (path_.empty()) {
            for (size_t i = 0; i < names_.size(); ++i) slots_.push_back(v.size()), v.push_back({&models_.at(names_[i]), names_[i], boxes[i]});
            return v;
        }
        size_t k = 0;
        for (size_t li : file_.windows.at(window_).gauges) {
            const GaugeLine& g = file_.gauges[li];
            if (!g.placed) continue;
            if (g.ours) slots_.push_back(v.size());
            v.push_back({g.ours ? &models_.at(g.gauge) : nullptr, g.label(), g.ours ? boxes.at(k++) : g.box, li});
        }
        return v;
    }
    std::pair<std::optional<int>, std::optional<int>> window_size() const {
        if (path_.empty()) return {};
        return {file_.windows.at(window_).width, file_.windows.at(window_).height};
    }
    const PlacedGauge& ours(size_t i) const { return view_.gauges()[slots_.at(i)]; }
    std::vector<Box> boxes() const {
        std::vector<Box> b;
        for (size_t i = 0; i < names_.size(); ++i) b.push_back(ours(i).box);
        return b;
    }
    std::string line_of(size_t i) const {
        const Box& b = ours(i).box;
        if (path_.empty())
            return names_[i] + " " + std::to_string(b.x) + " " + std::to_string(b.y) + " " + std::to_string(b.width) + " " +
                   std::to_string(b.height);
        return rewritten_line(file_, lines_[i], b);
    }

    std::map<std::string, GaugeModel>& models_;
    std::vector<std::string> names_;
    std::string path_;  // as given on the command line; "" without --panel
    PanelFile file_;
    Scan scan_;
    size_t window_ = 0;          // the window shown
    std::vector<size_t> lines_;  // per gauge of ours: its line in file_.gauges
    std::vector<size_t> slots_;  // per gauge of ours: its index in the picture
    std::string loaded_;  // the file's bytes when it was read or last saved
    std::vector<Box> read_boxes_;
    Compositor view_;
    std::set<std::shared_ptr<WsSession>> sessions_;
    Log log_;
};

std::string Panel::state_json() const {
    std::string s = "{\"type\":\"state\",\"width\":" + std::to_string(view_.width()) + ",\"height\":" + std::to_string(view_.height());
    s += ",\"file\":" + (path_.empty() ? std::string("null") : json_string(path_));
    s += ",\"form\":" + json_string(path_.empty() ? "none" : file_.form == PanelForm::host ? "host" : "simple");
    s += ",\"window\":" + json_string(path_.empty() ? "" : file_.windows.at(window_).name);
    s += ",\"gauges\":[";
    std::map<uint32_t, std::pair<double, double>> bounds;
    std::map<uint32_t, std::pair<double, double>> sweep;
    std::map<uint32_t, std::vector<std::string>> readers;
    for (size_t i = 0; i < names_.size(); ++i) {
        const PlacedGauge& g = ours(i);
        const GaugeModel& m = *g.model;
        const double k = g.scale;
        auto px = [&](double x) { return json_number(g.zero_x + x * k); };
        auto py = [&](double y) { return json_number(g.zero_y + y * k); };
        const Box& b = g.box;
        s += std::string(i ? "," : "") + "{\"name\":" + json_string(m.name);
        s += ",\"box\":[" + std::to_string(b.x) + "," + std::to_string(b.y) + "," + std::to_string(b.width) + "," + std::to_string(b.height) + "]";
        s += ",\"moved\":" + std::string(i < read_boxes_.size() && !(read_boxes_[i] == b) ? "true" : "false");
        s += ",\"line\":" + json_string(line_of(i));
        if (!path_.empty()) s += ",\"line_number\":" + std::to_string(file_.gauges[lines_[i]].line);
        s += ",\"scale\":" + json_number(k);
        s += ",\"rect\":[" + px(m.rect.x0) + "," + py(m.rect.y0) + "," + px(m.rect.x1) + "," + py(m.rect.y1) + "]";
        s += ",\"extent\":[" + px(m.extent.x0) + "," + py(m.extent.y0) + "," + px(m.extent.x1) + "," + py(m.extent.y1) + "]";
        // The cluster's windows, which each needle's visible bar stays
        // inside, for a needle that is ours (same token and pivot).
        s += ",\"bars\":[";
        bool first_bar = true;
        for (const geometry::Window& w : geometry::op_windows)
            for (const NeedleModel& n : m.needles)
                if (m.name == "op" && n.token == w.needle->token && n.pivot_x == w.needle->pivot.x && n.pivot_y == w.needle->pivot.y) {
                    s += std::string(first_bar ? "" : ",") + "[" + px(w.left) + "," + py(w.top) + "," + px(w.right + 1) + "," + py(w.bottom + 1) + "]";
                    first_bar = false;
                }
        s += "]";
        s += ",\"needles\":[";
        for (size_t j = 0; j < m.needles.size(); ++j) {
            const NeedleModel& n = m.needles[j];
            s += std::string(j ? "," : "") + "{\"token\":" + std::to_string(n.token) + ",\"pivot\":[" + px(n.pivot_x) + "," + py(n.pivot_y) + "]";
            s += ",\"points\":[";
            for (size_t r = 0; r < n.rows.size(); ++r)
                s += std::string(r ? "," : "") + "[" + px(n.rows[r].x) + "," + py(n.rows[r].y) + "," + json_number(n.rows[r].value) + "]";
            s += "]}";
            auto& bd = bounds.try_emplace(n.token, n.lower, n.upper).first->second;
            bd.first = std::min(bd.first, n.lower), bd.second = std::max(bd.second, n.upper);
            // A sweep runs by rising value, whichever way the table is stored.
            for (const CalibrationRow& row : n.rows) {
                auto [it, fresh] = sweep.try_emplace(n.token, row.value, row.value);
                if (!fresh) it->second.first = std::min(it->second.first, row.value), it->second.second = std::max(it->second.second, row.value);
            }
            auto& rd = readers[n.token];
            if (std::find(rd.begin(), rd.end(), m.name) == rd.end()) rd.push_back(m.name);
        }
        s += "]}";
    }
    s += "]";
    if (log_.rows()) {
        s += ",\"log\":{\"name\":" + json_string(log_.name) + ",\"rows\":" + std::to_string(log_.rows()) +
             ",\"timed\":" + (log_.timed ? "true" : "false") + ",\"first\":" + json_number(log_.times.front()) +
             ",\"last\":" + json_number(log_.times.back()) + ",\"tokens\":[";
        for (size_t i = 0; i < log_.tokens.size(); ++i) s += std::string(i ? "," : "") + std::to_string(log_.tokens[i]);
        s += "]}";
    }
    s += ",\"tokens\":[";
    bool first = true;
    for (const auto& [t, bd] : bounds) {
        s += std::string(first ? "" : ",") + "{\"token\":" + std::to_string(t) + ",\"lower\":" + json_number(bd.first) +
             ",\"upper\":" + json_number(bd.second);
        if (sweep.count(t)) s += ",\"sweep\":[" + json_number(sweep[t].first) + "," + json_number(sweep[t].second) + "]";
        s += ",\"gauges\":[";
        for (size_t i = 0; i < readers[t].size(); ++i) s += std::string(i ? "," : "") + json_string(readers[t][i]);
        s += "]}";
        first = false;
    }
    s += "]}";
    return s;
}

// Each token's value, and each needle's callback result and direction.
std::string Panel::values_json() const {
    std::string s = "{\"type\":\"values\",\"values\":{";
    bool first = true;
    for (const auto& [t, v] : view_.values()) {
        s += std::string(first ? "" : ",") + "\"" + std::to_string(t) + "\":" + json_value(v);
        first = false;
    }
    s += "},\"needles\":[";
    for (size_t i = 0; i < names_.size(); ++i) {
        const PlacedGauge& g = ours(i);
        s += std::string(i ? "," : "") + "[";
        const GaugeModel& m = *g.model;
        for (size_t j = 0; j < m.needles.size(); ++j) {
            const auto it = view_.values().find(m.needles[j].token);
            const double v = it == view_.values().end() ? 0.0 : it->second;
            s += std::string(j ? "," : "") + "{\"token\":" + std::to_string(m.needles[j].token) +
                 ",\"result\":" + json_number(m.needles[j].callback(v)) + ",\"direction\":" + json_number(g.directions[j]) +
                 ",\"reading\":" + json_string(face_reading(m.needles[j], v)) + ",\"label\":" + json_string(m.needles[j].label) +
                 ",\"scale\":" + json_string(m.needles[j].scale) + "}";
        }
        s += "]";
    }
    return s + "]}";
}

std::pair<http::status, std::string> answer(http::status st, const std::string& what) {
    return {st, std::string("{\"ok\":") + (st == http::status::ok ? "true" : "false") + ",\"message\":" + json_string(what) + "}"};
}

// Why a file call failed, in words.
std::string why_not(DWORD error) {
    switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return "the disk is full";
    case ERROR_ACCESS_DENIED: return "no permission to write it (or it is read-only)";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return "another program has it open";
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return "it no longer exists";
    default: return "error " + std::to_string(error);
    }
}

bool write_all(HANDLE h, const std::string& bytes) {
    DWORD done = 0;
    LARGE_INTEGER zero{};
    return SetFilePointerEx(h, zero, nullptr, FILE_BEGIN) && WriteFile(h, bytes.data(), DWORD(bytes.size()), &done, nullptr) &&
           done == bytes.size() && SetEndOfFile(h) && FlushFileBuffers(h);
}

bool same_file(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

// Saving is atomic: the new text is written beside the file and renamed over
// it, so the file at that name is always either the old text or the new,
// never a part of one; the previous version is kept as FILE.bak first. The
// file written beside is the one the name finally leads to: a link (a
// symbolic link on the host system under Wine too) is followed, so the link
// stays a link and the file it names gets the new text. The renamed file is
// a new file: on Windows the rename keeps nothing of the old file's
// attributes beyond what the folder gives; under Wine it has the default
// mode.
//
// From the check to the rename no other Windows program may write the file
// (it is open without write sharing, and locked); a program of the host
// system under Wine is held back only if it honours the lock. A replacement
// by rename meanwhile (an editor's save) is noticed afterwards.
std::pair<http::status, std::string> Panel::save() {
    if (path_.empty()) return answer(http::status::conflict, "no panel file to save to: start with --panel FILE");
    const std::string not_saved = "; " + path_ + " not overwritten";
    HANDLE h = CreateFileW(native_path(path_).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return answer(http::status::conflict, "cannot save to " + path_ + ": " + why_not(GetLastError()));
    struct Closer {
        HANDLE h;
        void close() {
            if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
            h = INVALID_HANDLE_VALUE;
        }
        ~Closer() { close(); }
    } closer{h};
    OVERLAPPED whole{};
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole) &&
        GetLastError() == ERROR_LOCK_VIOLATION)
        return answer(http::status::conflict, "cannot save to " + path_ + ": another program has it locked");
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(h, &size) || size.QuadPart > (64 << 20))
        return answer(http::status::conflict, "cannot read " + path_ + " to check it before saving");
    std::string now(size_t(size.QuadPart), '\0');
    DWORD got = 0;
    if (!now.empty() && (!ReadFile(h, now.data(), DWORD(now.size()), &got, nullptr) || got != now.size()))
        return answer(http::status::conflict, "cannot read " + path_ + " to check it before saving");
    if (now != loaded_)
        return answer(http::status::conflict, path_ + " changed on disk since it was loaded; not overwritten. "
                                                      "Reload takes in its new text and keeps your moves; then save again.");
    const std::vector<Box> b = boxes();
    std::vector<BoxMove> moved;
    for (size_t i = 0; i < b.size(); ++i) moved.push_back({lines_[i], b[i]});
    const std::string text = rewrite_panel(file_, moved);
    if (text == loaded_) return answer(http::status::ok, "nothing moved; " + path_ + " left as it is");

    // The file the name leads to, links followed.
    std::wstring target = native_path(path_);
    {
        std::wstring final_path(32768, L'\0');
        const DWORD n = GetFinalPathNameByHandleW(h, final_path.data(), DWORD(final_path.size()), FILE_NAME_NORMALIZED);
        if (n > 0 && n < final_path.size()) target = final_path.substr(0, n);
    }

    const std::string backup = path_ + ".bak";
    {
        HANDLE k = CreateFileW(native_path(backup).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (k == INVALID_HANDLE_VALUE)
            return answer(http::status::internal_server_error, "cannot keep a backup in " + backup + ": " + why_not(GetLastError()) + not_saved);
        const bool ok = write_all(k, now);
        const DWORD error = GetLastError();
        CloseHandle(k);
        if (!ok) {
            DeleteFileW(native_path(backup).c_str());
            return answer(http::status::internal_server_error, "cannot keep a backup in " + backup + ": " + why_not(error) + not_saved);
        }
    }

    // The new text beside the file, then renamed over it.
    const std::wstring temp = target + L".saving";
    BY_HANDLE_FILE_INFORMATION written{};
    {
        HANDLE t = CreateFileW(temp.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (t == INVALID_HANDLE_VALUE)
            return answer(http::status::internal_server_error, "cannot write beside " + path_ + ": " + why_not(GetLastError()) + not_saved);
        const bool ok = write_all(t, text) && GetFileInformationByHandle(t, &written);
        const DWORD error = GetLastError();
        CloseHandle(t);
        if (!ok) {
            DeleteFileW(temp.c_str());
            return answer(http::status::internal_server_error, "cannot write beside " + path_ + ": " + why_not(error) + not_saved);
        }
    }
    UnlockFileEx(h, 0, MAXDWORD, MAXDWORD, &whole);
    closer.close();
    if (!MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = GetLastError();
        DeleteFileW(temp.c_str());
        return answer(http::status::internal_server_error, "cannot replace " + path_ + ": " + why_not(error) + not_saved);
    }
    // Still the file we wrote at that name?
    HANDLE again = CreateFileW(native_path(path_).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    BY_HANDLE_FILE_INFORMATION theirs{};
    const bool same = again != INVALID_HANDLE_VALUE && GetFileInformationByHandle(again, &theirs) && same_file(written, theirs);
    if (again != INVALID_HANDLE_VALUE) CloseHandle(again);
    if (!same)
        return answer(http::status::conflict, path_ + " was replaced by another program while saving; your moves are not in it. "
                                                      "Reload takes in its new text and keeps your moves; then save again.");
    // The saved file is the one now loaded: its lines and their spans anew.
    PanelFile read_again;
    size_t window = 0;
    std::vector<size_t> lines;
    if (!scan_(text, read_again, window, lines).empty())
        return answer(http::status::internal_server_error, "saved " + path_ + " but cannot read it back");
    file_ = std::move(read_again);
    window_ = window, lines_ = std::move(lines);
    loaded_ = text;
    read_boxes_ = b;
    layout_changed();
    return answer(http::status::ok, "saved " + path_ + " (the previous version is in " + backup + ")");
}

// The file as it is on disk now, with the moves made here since it was
// loaded kept: a gauge is known by its name and which of that name's lines
// it is (the second RPM stays the second RPM).
std::pair<http::status, std::string> Panel::reload() {
    if (path_.empty()) return answer(http::status::conflict, "no panel file to reload: start with --panel FILE");
    std::string text;
    if (!read_whole_file(path_, text)) return answer(http::status::conflict, "cannot read " + path_ + "; nothing reloaded");
    PanelFile again;
    size_t window = 0;
    std::vector<size_t> lines;
    if (std::string err = scan_(text, again, window, lines); !err.empty()) {
        std::replace(err.begin(), err.end(), '\n', ';');
        return answer(http::status::conflict, err + "; nothing reloaded");
    }
    std::vector<Box> read;
    for (size_t i : lines) read.push_back(again.gauges[i].box);
    std::map<std::pair<std::string, int>, Box> moves;
    {
        std::map<std::string, int> seen;
        for (size_t i = 0; i < names_.size(); ++i) {
            const int k = seen[names_[i]]++;
            const Box& now = ours(i).box;
            if (!(now == read_boxes_[i])) moves[{names_[i], k}] = now;
        }
    }
    std::vector<std::string> names;
    std::vector<Box> placed_boxes = read;
    std::map<std::string, int> seen;
    int kept = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& g = again.gauges[lines[i]].gauge;
        names.push_back(g);
        const auto it = moves.find({g, seen[g]++});
        if (it != moves.end()) placed_boxes[i] = it->second, ++kept, moves.erase(it);
    }
    const Values values = view_.values();
    names_ = std::move(names);
    file_ = std::move(again);
    window_ = window, lines_ = std::move(lines);
    loaded_ = text;
    read_boxes_ = read;
    view_ = Compositor(placed(placed_boxes), Style{}, window_size().first, window_size().second);
    view_.set(std::vector<std::pair<uint32_t, double>>(values.begin(), values.end()));
    layout_changed();
    frame_changed(Rect{0, 0, view_.width(), view_.height()});
    std::string m = "reloaded " + path_ + "; ";
    m += kept ? "kept your moves of " + std::to_string(kept) + " gauge" + (kept == 1 ? "" : "s") : std::string("nothing was moved here");
    if (!moves.empty()) {
        m += "; no longer in the file, so dropped: the moves of";
        for (const auto& [key, box] : moves) m += " " + key.first;
    }
    return answer(http::status::ok, m);
}

// One page's WebSocket. Writes go out one at a time; while one is under way
// the changes pile up as flags and a rectangle, so a slow page gets the
// latest pixels of everything that changed, never a backlog of frames.
class WsSession : public std::enable_shared_from_this<WsSession> {
public:
    WsSession(tcp::socket&& socket, Panel& panel) : ws_(std::move(socket)), panel_(panel) {}

    void start(http::request<http::string_body> req) {
        ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
        // Messages up to the hard limit are read whole, so that one past
        // message_limit is refused with a clean close rather than a reset.
        ws_.read_message_max(message_hard_limit);
        ws_.binary(false);
        ws_.async_accept(req, [self = shared_from_this()](error_code ec) { self->accepted(ec); });
    }

    void want_state() { state_ = true, kick(); }
    void want_values() { values_ = true, kick(); }
    void want_pixels(const Rect& r) { dirty_ = unite(dirty_, r), kick(); }
    void close() {
        if (!closing_) closing_ = websocket::close_reason(websocket::close_code::going_away, "the server is stopping");
        kick();
    }

private:
    void accepted(error_code ec) {
        if (ec) return;
        panel_.sessions().insert(shared_from_this());
        state_ = values_ = true;
        dirty_ = Rect{0, 0, panel_.view().width(), panel_.view().height()};
        kick();
        read();
    }

    void read() {
        ws_.async_read(in_, [self = shared_from_this()](error_code ec, size_t) { self->on_read(ec); });
    }

    void leave() { panel_.sessions().erase(shared_from_this()); }

    void refuse(websocket::close_code code, const std::string& why) {
        if (!closing_) closing_ = websocket::close_reason(code, why.substr(0, 120));
        kick();
    }

    void on_read(error_code ec) {
        // A message past the hard limit: Beast has closed with 1009 already.
        if (ec) return leave();
        if (closing_) return;
        if (!ws_.got_text()) return refuse(websocket::close_code::unknown_data, "binary messages are not understood");
        const std::string msg = beast::buffers_to_string(in_.data());
        in_.consume(in_.size());
        if (msg.size() > message_limit) return refuse(websocket::close_code::too_big, "messages are limited to 4 KiB");
        const std::string err = handle(msg);
        if (!err.empty()) return refuse(websocket::close_code::bad_payload, err);
        read();
    }

    // "set SEQ TOKEN VALUE [TOKEN VALUE]...", "at SEQ SECONDS" (the flight
    // log's values at that moment) or "move SEQ INDEX X Y WIDTH HEIGHT".
    std::string handle(const std::string& msg) {
        std::istringstream in(msg);
        in.imbue(std::locale::classic());
        std::string op;
        unsigned long seq = 0;
        if (!(in >> op >> seq)) return "expected \"set SEQ TOKEN VALUE...\", \"at SEQ SECONDS\" or \"move SEQ INDEX X Y WIDTH HEIGHT\"";
        if (op == "set") {
            std::vector<std::pair<uint32_t, double>> values;
            std::string ts, vs;
            while (in >> ts) {
                if (!(in >> vs)) return "set: token " + ts + " has no value";
                char* e = nullptr;
                const unsigned long t = std::strtoul(ts.c_str(), &e, 10);
                if (*e || ts[0] == '-' || !panel_.known_token(uint32_t(t))) return "set: no needle reads token " + ts.substr(0, 12);
                double v;
                if (!parse_value(vs, v)) return "set: value " + vs.substr(0, 24) + " is not a finite decimal number (nor nan)";
                values.push_back({uint32_t(t), v});
            }
            if (values.empty()) return "set: no TOKEN VALUE pair";
            seq_ = uint32_t(seq);
            ack_ = true;
            // Values and state go out before the pixels that acknowledge
            // the request, so a page that sees its request drawn has them.
            const Rect r = panel_.view().set(values);
            panel_.values_changed();
            panel_.frame_changed(r);
            kick();
            return "";
        }
        if (op == "at") {
            double t;
            std::string extra;
            if (!(in >> t) || (in >> extra) || !std::isfinite(t)) return "at: expected SECONDS";
            if (!panel_.log().rows()) return "at: no flight log (start with --csv FILE)";
            seq_ = uint32_t(seq);
            ack_ = true;
            const Rect r = panel_.view().set(panel_.log().at(t));
            panel_.values_changed();
            panel_.frame_changed(r);
            kick();
            return "";
        }
        if (op == "move") {
            size_t i;
            Box b;
            std::string extra;
            if (!(in >> i >> b.x >> b.y >> b.width >> b.height) || (in >> extra)) return "move: expected INDEX X Y WIDTH HEIGHT";
            if (i >= panel_.gauge_count()) return "move: no gauge " + std::to_string(i);
            if (b.x < 0 || b.y < 0 || b.x > panel_limit || b.y > panel_limit || b.width < 1 || b.height < 1 ||
                b.width > panel_limit || b.height > panel_limit)
                return "move: a place or size outside 0 to " + std::to_string(panel_limit);
            seq_ = uint32_t(seq);
            ack_ = true;
            const Rect r = panel_.view().move(panel_.slot(i), b);
            if (!r.empty()) {
                panel_.layout_changed();
                panel_.frame_changed(r);
            }
            kick();
            return "";
        }
        return "unknown request \"" + op.substr(0, 16) + "\"";
    }

    void kick() {
        if (writing_) return;
        auto done = [self = shared_from_this()](error_code ec, size_t) {
            self->writing_ = false;
            if (ec) return self->leave();
            self->kick();
        };
        if (closing_) {
            if (closed_) return;
            closed_ = writing_ = true;
            ws_.async_close(*closing_, [self = shared_from_this()](error_code) {
                self->writing_ = false;
                self->leave();
            });
            return;
        }
        if (state_ || values_) {
            out_text_ = state_ ? panel_.state_json() : panel_.values_json();
            // A state brings the values after it.
            if (state_) state_ = false, values_ = true;
            else values_ = false;
            writing_ = true;
            ws_.text(true);
            ws_.async_write(asio::buffer(out_text_), done);
            return;
        }
        const Image& img = panel_.view().image();
        const Rect r = intersect(dirty_, Rect{0, 0, img.width, img.height});
        if (r.empty() && !ack_) return;
        // Pixels: eight little-endian words (tag, the page's last request
        // applied, panel width and height, x, y, width, height) and RGBA rows.
        const uint32_t head[8] = {0x50584c31, seq_, uint32_t(img.width), uint32_t(img.height), uint32_t(r.x0), uint32_t(r.y0),
                                  uint32_t(r.width()), uint32_t(r.height())};
        out_bin_.resize(sizeof head + size_t(r.width()) * r.height() * 4);
        std::memcpy(out_bin_.data(), head, sizeof head);
        uint8_t* o = out_bin_.data() + sizeof head;
        for (int y = r.y0; y < r.y1; ++y)
            for (int x = r.x0; x < r.x1; ++x) {
                const Rgb8& p = img.at(x, y);
                *o++ = p.r, *o++ = p.g, *o++ = p.b, *o++ = 255;
            }
        dirty_ = Rect{};
        ack_ = false;
        writing_ = true;
        ws_.binary(true);
        ws_.async_write(asio::buffer(out_bin_), done);
    }

    Counted counted_;
    websocket::stream<beast::tcp_stream> ws_;
    Panel& panel_;
    beast::flat_buffer in_;
    bool writing_ = false, state_ = false, values_ = false, ack_ = false, closed_ = false;
    uint32_t seq_ = 0;
    Rect dirty_;
    std::optional<websocket::close_reason> closing_;
    std::string out_text_;
    std::vector<uint8_t> out_bin_;
};

void Panel::frame_changed(const Rect& r) {
    if (r.empty()) return;
    for (const auto& s : std::vector(sessions_.begin(), sessions_.end())) s->want_pixels(r);
}

void Panel::layout_changed() {
    for (const auto& s : std::vector(sessions_.begin(), sessions_.end())) s->want_state();
}

void Panel::values_changed() {
    for (const auto& s : std::vector(sessions_.begin(), sessions_.end())) s->want_values();
}

struct Listener;

// One HTTP connection: requests in turn until the peer is done, a request
// is refused, or the connection upgrades to a WebSocket.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(tcp::socket&& socket, Panel& panel, int port) : stream_(std::move(socket)), panel_(panel), port_(port) {}

    void start() {
        if (open_connections > connection_limit)
            return refuse(http::status::service_unavailable, "too many connections open; close some tabs");
        read();
    }

private:
    void read() {
        parser_.emplace();
        parser_->header_limit(header_limit);
        parser_->body_limit(body_limit);
        stream_.expires_after(request_timeout);
        http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](error_code ec, size_t) { self->on_read(ec); });
    }

    void on_read(error_code ec) {
        if (ec == http::error::end_of_stream || ec == beast::error::timeout || ec == asio::error::connection_reset ||
            ec == asio::error::eof || ec == asio::error::operation_aborted) {
            error_code ignored;
            stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
            return;
        }
        if (ec == http::error::header_limit) return refuse(http::status::request_header_fields_too_large, "request line and headers over 10 KiB");
        if (ec == http::error::body_limit) return refuse(http::status::payload_too_large, "body over 64 KiB");
        if (ec) return refuse(http::status::bad_request, "malformed request");
        http::request<http::string_body> req = parser_->release();
        if (req.target().size() > request_line_limit) return refuse(http::status::uri_too_long, "request target over 2 KiB");
        // Two Host headers could name two servers; which one counts is
        // not for us to guess.
        if (req.count(http::field::host) > 1 || req.count(http::field::origin) > 1)
            return refuse(http::status::bad_request, "more than one Host or Origin header");
        const std::string host(req[http::field::host]);
        if (!our_host(host, port_)) return refuse(http::status::forbidden, "requests must name this server by its address as their Host");
        const auto origin = req.find(http::field::origin);
        if (origin != req.end() && std::string(origin->value()) != "http://" + host)
            return refuse(http::status::forbidden, "requests from another site's page are refused");
        if (websocket::is_upgrade(req)) {
            if (path_of(req) != "/ws") return refuse(http::status::not_found, "no WebSocket here; it is /ws");
            stream_.expires_never();
            std::make_shared<WsSession>(stream_.release_socket(), panel_)->start(std::move(req));
            return;
        }
        respond(std::move(req));
    }

    // The request's path, without its query ("/?x=1" is the page).
    static std::string_view path_of(const http::request<http::string_body>& req) {
        const std::string_view t(req.target().data(), req.target().size());
        return t.substr(0, t.find('?'));
    }

    template <class Body>
    void send(http::response<Body>&& res, bool close) {
        auto sp = std::make_shared<http::response<Body>>(std::move(res));
        sp->set(http::field::server, "gauge-preview");
        sp->set(http::field::cache_control, "no-store");
        sp->set("X-Content-Type-Options", "nosniff");
        sp->keep_alive(!close);
        sp->prepare_payload();
        http::async_write(stream_, *sp, [self = shared_from_this(), sp, close](error_code ec, size_t) {
            if (ec) return;
            if (close) return self->drain();
            self->read();
        });
    }

    // After an error answer: stop sending and read what the peer still
    // sends for a moment, so that it reads the answer rather than a reset.
    void drain() {
        error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream_.expires_after(std::chrono::seconds(2));
        stream_.async_read_some(asio::buffer(scratch_), [self = shared_from_this()](error_code ec, size_t) {
            if (!ec) return self->drain_more();
            error_code ignored2;
            self->stream_.socket().close(ignored2);
        });
    }
    void drain_more() {
        stream_.async_read_some(asio::buffer(scratch_), [self = shared_from_this()](error_code ec, size_t) {
            if (!ec) return self->drain_more();
            error_code ignored;
            self->stream_.socket().close(ignored);
        });
    }

    void refuse(http::status status, const std::string& why) {
        http::response<http::string_body> res{status, 11};
        res.set(http::field::content_type, "text/plain; charset=utf-8");
        res.body() = std::to_string(int(status)) + " " + std::string(http::obsolete_reason(status)) + ": " + why + "\n";
        send(std::move(res), true);
    }

    void respond(http::request<http::string_body>&& req) {
        const bool keep = req.keep_alive();
        if (req.method() == http::verb::post) {
            const std::string_view path = path_of(req);
            if (path != "/save" && path != "/reload") return refuse(http::status::not_found, "nothing to post to here");
            auto [status, body] = path == "/save" ? panel_.save() : panel_.reload();
            http::response<http::string_body> res{status, req.version()};
            res.set(http::field::content_type, "application/json");
            res.body() = body;
            return send(std::move(res), !keep);
        }
        if (req.method() != http::verb::get && req.method() != http::verb::head)
            return refuse(http::status::method_not_allowed, "only GET, HEAD and POST /save");
        const Asset* a = find_asset(path_of(req));
        if (!a) return refuse(http::status::not_found, "no such page");
        http::response<http::string_body> res{http::status::ok, req.version()};
        res.set(http::field::content_type, a->type);
        res.set("Content-Security-Policy",
                "default-src 'self'; img-src 'self' data:; connect-src 'self'; style-src 'self'; script-src 'self'");
        if (req.method() == http::verb::get) res.body().assign(reinterpret_cast<const char*>(a->data), a->size);
        else res.content_length(a->size);
        send(std::move(res), !keep);
    }

    Counted counted_;
    beast::tcp_stream stream_;
    Panel& panel_;
    int port_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    char scratch_[4096];
};

struct Options {
    std::string module, panel, window, csv, listen = "127.0.0.1";
    int port = 8080;
};

Options parse(const CommandLine& cl) {
    Options o;
    for (const GivenOption& g : cl.options)
        if (g.option->name != "--panel" && g.option->name != "--window" && g.option->name != "--csv" && g.option->name != "--port" &&
            g.option->name != "--listen")
            throw UsageError{"serve takes --panel FILE, --window NAME, --csv FILE, --port N and --listen ADDR, not " + g.option->name};
    if (auto v = cl.value("--panel")) {
        if (v->empty()) throw UsageError{"--panel needs a file name"};
        o.panel = *v;
    }
    if (auto v = cl.value("--port")) {
        char* e = nullptr;
        const long p = std::strtol(v->c_str(), &e, 10);
        if (v->empty() || *e || p < 0 || p > 65535) throw UsageError{"--port " + *v + ": expected a port number from 0 to 65535 (0: any free port)"};
        o.port = int(p);
    }
    if (auto v = cl.value("--listen")) o.listen = *v;
    if (auto v = cl.value("--csv")) {
        if (v->empty()) throw UsageError{"--csv needs a file name"};
        o.csv = *v;
    }
    if (auto v = cl.value("--window")) {
        if (o.panel.empty()) throw UsageError{"--window picks a window of --panel, which is not given"};
        o.window = *v;
    }
    if (cl.positional.size() != 2)
        throw UsageError{cl.positional.size() < 2 ? "usage: gauge-preview serve MODULE [--panel FILE [--window NAME]] [--csv FILE] [--port N] [--listen ADDR]"
                                                  : "serve takes one module; unexpected " + cl.positional[2]};
    o.module = cl.positional[1];
    return o;
}

// How Ctrl-C reaches the server's thread: the console handler runs on a
// thread of its own and only posts this.
std::function<void()>* stopping = nullptr;
asio::io_context* running = nullptr;

Log read_log(const std::string& path, const Panel& panel) {
    switch (path_kind(path)) {
    case PathKind::missing: throw UsageError{"--csv " + path + ": no such file"};
    case PathKind::directory: throw UsageError{"--csv " + path + " is a directory"};
    case PathKind::file: break;
    }
    FILE* f = open_file(path, "rb");
    if (!f) throw UsageError{"--csv " + path + ": cannot be read"};
    FlightLog file(f, path);
    if (const std::string err = file.read_header(); !err.empty()) throw UsageError{err};
    Log log;
    log.name = path;
    log.tokens = file.tokens();
    log.timed = file.has_time();
    for (uint32_t t : log.tokens)
        if (!panel.known_token(t)) throw UsageError{"--csv " + path + ": no needle of the panel reads token " + std::to_string(t)};
    LogRow row;
    std::string err;
    while (file.next(row, err)) {
        if (log.rows() == log_row_limit)
            throw UsageError{"--csv " + path + ": more than " + std::to_string(log_row_limit) + " rows; serve plays up to that many"};
        log.times.push_back(log.timed ? row.time : double(log.rows()) / 30);
        log.values.insert(log.values.end(), row.values.begin(), row.values.end());
    }
    if (!err.empty()) throw UsageError{err};
    if (!log.rows()) throw UsageError{"--csv " + path + ": no rows after the header"};
    return log;
}

BOOL WINAPI on_console(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
    if (running && stopping) asio::post(*running, *stopping);
    return TRUE;
}

int run(const CommandLine& cl) {
    const Options o = parse(cl);
    ModuleHost host;
    if (const std::string err = host.load(o.module); !err.empty()) throw UsageError{err};

    std::map<std::string, GaugeModel> models;
    auto model = [&](const std::string& name) -> const GaugeModel* {
        if (!models.count(name)) {
            if (!host.find(name)) return nullptr;
            if (const std::string err = host.model(name, models[name]); !err.empty()) throw UsageError{err};
            attach_face_readings(models[name]);
        }
        return &models[name];
    };
    std::vector<std::string> order;
    std::vector<Box> boxes;
    PanelFile file;
    size_t shown_window = 0;
    std::vector<size_t> lines;
    const GaugeSet set{path_stem(o.module), host.gauge_names(), [&](const std::string& n) {
                           const GaugeModel* m = model(n);
                           return Box{0, 0, m->rect.width(), m->rect.height()};
                       }};
    // The panel model of the file; the window shown is the one --window
    // names, else the first that places a gauge of the module.
    const std::string window = o.window, path = o.panel;
    Panel::Scan scan = [&, window, path](const std::string& bytes, PanelFile& f, size_t& w, std::vector<size_t>& ours) -> std::string {
        f = read_panel(bytes);
        check_panel(f, set);
        std::string errors;
        for (const PanelProblem& p : f.problems)
            if (!p.warning) errors += (errors.empty() ? "" : "\n") + problem_line(path, p);
        if (!errors.empty()) return errors;
        std::optional<size_t> found;
        if (!window.empty()) {
            if (f.form == PanelForm::plain) return "--window names a window of the host's panel configuration; " + path + " is a plain layout";
            found = f.find_window(window);
            if (!found) return "--window " + window + ": " + path + " has no such window; it has: " + f.window_names();
        }
        ours.clear();
        for (size_t wi : found ? std::vector<size_t>{*found} : drawn_windows(f)) {
            for (size_t i : f.windows[wi].gauges)
                if (f.gauges[i].placed && f.gauges[i].ours) ours.push_back(i);
            if (!ours.empty()) {
                w = wi;
                return "";
            }
        }
        return found ? "--window " + window + ": the window places no gauge of " + set.module : "no line places a gauge of " + set.module;
    };
    if (!o.panel.empty()) {
        std::string text;
        switch (path_kind(o.panel)) {
        case PathKind::missing: throw UsageError{"--panel " + o.panel + ": no such file"};
        case PathKind::directory: throw UsageError{"--panel " + o.panel + " is a directory"};
        case PathKind::file: break;
        }
        if (!read_whole_file(o.panel, text)) throw UsageError{"--panel " + o.panel + ": cannot be read"};
        if (std::string err = scan(text, file, shown_window, lines); !err.empty()) {
            for (size_t at = err.find('\n'); at != std::string::npos; at = err.find('\n', at + 1)) err.insert(at + 1, "gauge-preview: ");
            throw UsageError{err};
        }
        for (const PanelProblem& p : file.problems) std::fprintf(stderr, "gauge-preview: %s\n", problem_line(o.panel, p).c_str());
        for (size_t i : lines) order.push_back(file.gauges[i].gauge), boxes.push_back(file.gauges[i].box);
    } else {
        // Every gauge side by side at half size, low enough that what
        // reaches above a gauge's top edge shows.
        int x = 10, top = 0;
        for (const std::string& n : host.gauge_names())
            if (const GaugeModel* m = model(n)) top = std::max(top, int(std::ceil(-m->extent.y0 * 0.5)));
        for (const std::string& n : host.gauge_names()) {
            const GaugeModel* m = model(n);
            if (!m) continue;
            order.push_back(n);
            const Box b{x, 10 + top, int(std::lround(m->rect.width() * 0.5)), int(std::lround(m->rect.height() * 0.5))};
            boxes.push_back(b);
            x += b.width + 10;
        }
        if (order.empty()) throw UsageError{o.module + " has no gauges"};
    }

    error_code ec;
    const auto address = asio::ip::make_address(o.listen, ec);
    if (ec) throw UsageError{"--listen " + o.listen + ": expected an IP address such as 127.0.0.1"};

    asio::io_context ioc{1};
    tcp::acceptor acceptor{ioc};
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
        return 1;
    }
    const int port = acceptor.local_endpoint().port();
    const std::string shown = address.is_v6() ? "[" + o.listen + "]" : o.listen;

    Panel panel(models, order, boxes, o.panel, file, shown_window, lines, scan);
    if (!o.csv.empty()) panel.set_log(read_log(o.csv, panel));

    std::function<void()> accept = [&] {
        acceptor.async_accept(ioc, [&](error_code aec, tcp::socket s) {
            if (aec == asio::error::operation_aborted) return;
            if (!aec) {
                // Small messages go out at once rather than waiting to be joined.
                error_code ignored;
                s.set_option(tcp::no_delay(true), ignored);
                std::make_shared<HttpSession>(std::move(s), panel, port)->start();
            }
            accept();
        });
    };
    accept();

    // Stopping: no new connections, every page told the server is going
    // (close 1001), then a moment for those closes to go out.
    asio::steady_timer last_moment(ioc);
    bool stop_begun = false;
    std::function<void()> stop = [&] {
        if (stop_begun) return;
        stop_begun = true;
        error_code ignored;
        acceptor.close(ignored);
        for (const auto& s : std::vector(panel.sessions().begin(), panel.sessions().end())) s->close();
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

    std::printf("open http://%s:%d/\n", address.is_unspecified() ? "127.0.0.1" : shown.c_str(), port);
    std::printf("serving %zu gauge%s of %s%s%s%s; Ctrl-C stops\n", order.size(), order.size() == 1 ? "" : "s", o.module.c_str(),
                o.panel.empty() ? "" : " placed by ", o.panel.c_str(),
                !o.panel.empty() && drawn_windows(file).size() > 1
                    ? (", window " + file.windows[shown_window].name + " of " + std::to_string(drawn_windows(file).size()) + " (--window picks another)").c_str()
                    : "");
    std::fflush(stdout);
    ioc.run();
    SetConsoleCtrlHandler(on_console, FALSE);
    running = nullptr;
    stopping = nullptr;
    // Close what is still open before the module goes.
    error_code ignored;
    acceptor.close(ignored);
    panel.sessions().clear();
    std::printf("stopped\n");
    std::fflush(stdout);
    return 0;
}

}  // namespace

int serve_main(const CommandLine& cl) {
    try {
        return run(cl);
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
