#include "host/out/video.h"

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <map>
#include <optional>
#include <stdexcept>
#include <thread>

#include "host/pixels/canvas.h"

namespace preview {

FileSink::FileSink(FILE* file) : file_(file) { _setmode(_fileno(file_), _O_BINARY); }

// Straight to the file descriptor: the C library writes part of a large
// block to an unbuffered stream (a pipe) one byte at a time.
bool FileSink::write(const void* data, size_t size) {
    if (std::fflush(file_) != 0) return false;
    const int fd = _fileno(file_);
    for (auto* p = static_cast<const char*>(data); size;) {
        const int n = _write(fd, p, unsigned(std::min<size_t>(size, 1u << 24)));
        if (n <= 0) return false;
        p += n, size -= size_t(n);
    }
    return true;
}

bool FileSink::flush() { return std::fflush(file_) == 0; }

namespace {

const char frame_tag[] = "FRAME\n";
constexpr size_t frame_tag_size = sizeof frame_tag - 1;

// BT.601 in limited range (16..235 luma, 16..240 chroma), in whole numbers.
inline uint8_t luma(int r, int g, int b) { return uint8_t(16 + ((66 * r + 129 * g + 25 * b + 128) >> 8)); }
inline uint8_t blue_difference(int r, int g, int b) { return uint8_t(128 + ((-38 * r - 74 * g + 112 * b + 128) >> 8)); }
inline uint8_t red_difference(int r, int g, int b) { return uint8_t(128 + ((112 * r - 94 * g - 18 * b + 128) >> 8)); }

}  // namespace

VideoStream::VideoStream(ByteSink& sink, int width, int height, int fps, bool full_chroma)
    : sink_(sink), w_((width + 1) & ~1), h_((height + 1) & ~1), full_(full_chroma),
      record_size_(frame_tag_size + size_t(w_) * h_ + 2 * (full_ ? size_t(w_) * h_ : size_t(w_ / 2) * (h_ / 2))) {
    // The range is said in the stream; the matrix (BT.601) the encoder is
    // told (the wrapper's -colorspace), as the stream cannot say it.
    char header[96];
    const int n = std::snprintf(header, sizeof header, "YUV4MPEG2 W%d H%d F%d:1 Ip A1:1 C%s XCOLORRANGE=LIMITED\n", w_,
                                h_, fps, full_ ? "444" : "420jpeg");
    if (!sink_.write(header, size_t(n))) throw StreamStopped{};
}

void VideoStream::convert(const Image& img, Rgb8 pad, uint8_t* record, const Rect& region) const {
    std::memcpy(record, frame_tag, frame_tag_size);
    // Whole chroma samples: the region widened to even edges.
    const int x0 = std::max(0, region.x0) & ~1, y0 = std::max(0, region.y0) & ~1;
    const int x1 = std::min(w_, (region.x1 + 1) & ~1), y1 = std::min(h_, (region.y1 + 1) & ~1);
    if (x1 <= x0 || y1 <= y0) return;
    const size_t n = size_t(w_) * h_;
    uint8_t* y = record + frame_tag_size;
    uint8_t* u = y + n;
    uint8_t* v = u + (full_ ? n : size_t(w_ / 2) * (h_ / 2));
    // The picture's rows, padded to the stream's width and height.
    std::vector<Rgb8> padded[2];
    auto row_of = [&](int row, int which) -> const Rgb8* {
        if (row < img.height && img.width == w_) return &img.at(0, row);
        padded[which].assign(size_t(w_), pad);
        if (row < img.height) std::copy(&img.at(0, row), &img.at(0, row) + std::min(img.width, w_), padded[which].begin());
        return padded[which].data();
    };
    if (full_) {
        for (int row = y0; row < y1; ++row) {
            const Rgb8* in = row_of(row, 0);
            const size_t at = size_t(row) * w_;
            for (int col = x0; col < x1; ++col) {
                const Rgb8 p = in[col];
                y[at + col] = luma(p.r, p.g, p.b);
                u[at + col] = blue_difference(p.r, p.g, p.b);
                v[at + col] = red_difference(p.r, p.g, p.b);
            }
        }
        return;
    }
    // 4:2:0: each chroma sample from the mean of its 2 x 2 pixels.
    const int cw = w_ / 2;
    for (int row = y0; row < y1; row += 2) {
        const Rgb8* a = row_of(row, 0);
        const Rgb8* b = row_of(row + 1, 1);
        uint8_t* ya = y + size_t(row) * w_;
        uint8_t* yb = ya + w_;
        uint8_t* uo = u + size_t(row / 2) * cw;
        uint8_t* vo = v + size_t(row / 2) * cw;
        for (int col = x0; col < x1; col += 2) {
            const Rgb8 p = a[col], q = a[col + 1], s = b[col], t = b[col + 1];
            ya[col] = luma(p.r, p.g, p.b), ya[col + 1] = luma(q.r, q.g, q.b);
            yb[col] = luma(s.r, s.g, s.b), yb[col + 1] = luma(t.r, t.g, t.b);
            const int r = (p.r + q.r + s.r + t.r + 2) >> 2, g = (p.g + q.g + s.g + t.g + 2) >> 2,
                      bl = (p.b + q.b + s.b + t.b + 2) >> 2;
            uo[col / 2] = blue_difference(r, g, bl);
            vo[col / 2] = red_difference(r, g, bl);
        }
    }
}

void VideoStream::convert(const Image& img, Rgb8 pad, uint8_t* record) const {
    convert(img, pad, record, Rect{0, 0, w_, h_});
}

void VideoStream::write(const uint8_t* record) {
    if (!sink_.write(record, record_size_)) throw StreamStopped{};
}

void VideoStream::frame(const Image& img, Rgb8 pad) {
    record_.resize(record_size_);
    convert(img, pad, record_.data());
    write(record_.data());
}

void VideoStream::finish() {
    if (!sink_.flush()) throw StreamStopped{};
}

namespace {

// "frame 120 of 300, 85.2 frames/s, 2 s left", on one line rewritten in place.
class Progress {
public:
    // On a terminal the line is rewritten four times a second; into a file
    // or pipe a line goes every ten seconds, so a log stays short.
    Progress(size_t total, std::function<std::string(size_t)> clock)
        : total_(total), clock_(std::move(clock)), terminal_(_isatty(_fileno(stderr)) != 0), start_(clock::now()), shown_(start_) {}
    void done(size_t n) {
        const auto now = clock::now();
        rate_ = n / std::max(1e-9, std::chrono::duration<double>(now - start_).count());
        if (n < total_ && now - shown_ < std::chrono::milliseconds(terminal_ ? 250 : 10000)) return;
        shown_ = now;
        if (n == total_ && !terminal_) return;  // the summary line follows
        const double left = (total_ - n) / rate_;
        const std::string at = clock_ ? ", flight clock " + clock_(n - 1) : "";
        std::fprintf(stderr, "%svideo: frame %zu of %zu%s, %.1f frames/s, %.0f s left%s", terminal_ ? "\r" : "", n, total_,
                     at.c_str(), rate_, left, terminal_ && n < total_ ? "   " : "\n");
        std::fflush(stderr);
    }
    double rate() const { return rate_; }

private:
    using clock = std::chrono::steady_clock;
    size_t total_;
    std::function<std::string(size_t)> clock_;
    bool terminal_;
    clock::time_point start_, shown_;
    double rate_ = 0;
};

// What the module's callbacks made of a frame's values: for each gauge
// placed, in order, each needle's result, one list after the other.
using Results = std::vector<double>;

// The callbacks run on the caller's thread only (they write into the
// module's records); this is what they return for one frame.
Results callback_results(const std::vector<Placement>& gauges, const std::function<double(uint32_t)>& value_of) {
    Results r;
    for (const Placement& p : gauges)
        if (p.model)
            for (const NeedleModel& n : p.model->needles) r.push_back(n.callback(value_of(n.token)));
    return r;
}

// Every token the gauges read, once each: what a frame sets.
std::vector<std::pair<uint32_t, double>> tokens_read(const std::vector<Placement>& gauges) {
    std::map<uint32_t, double> read;
    for (const Placement& p : gauges)
        if (p.model)
            for (const NeedleModel& n : p.model->needles) read[n.token] = 0;
    return {read.begin(), read.end()};
}

// The frame records of one compositor: each frame converts only what the
// compositor says changed since its last frame, over the record of that
// frame.
class Converter {
public:
    Converter(const VideoStream& video, Rgb8 pad) : video_(video), pad_(pad), record_(video.record_size()) {}
    const std::vector<uint8_t>& frame(const Image& picture, const std::vector<Rect>& changes) {
        if (first_) video_.convert(picture, pad_, record_.data(), Rect{0, 0, picture.width + 1, picture.height + 1});
        else
            for (const Rect& r : changes) video_.convert(picture, pad_, record_.data(), r);
        first_ = false;
        return record_;
    }

private:
    const VideoStream& video_;
    Rgb8 pad_;
    std::vector<uint8_t> record_;
    bool first_ = true;
};

// A compositor of its own for a drawing thread, over copies of the gauges
// whose callbacks hand back the results the caller's thread got: it draws
// the same pixels and runs no module code.
class Drawer {
public:
    Drawer(const VideoJob& job, const VideoStream& video) : converter_(video, job.style.background) {
        std::vector<Placement> placed = job.gauges;
        for (Placement& p : placed) {
            if (!p.model) continue;
            auto copy = std::make_unique<GaugeModel>(*p.model);
            for (NeedleModel& n : copy->needles) {
                const size_t i = slots_++;
                n.callback = [this, i](double) { return results_[i]; };
            }
            p.model = copy.get();
            models_.push_back(std::move(copy));
        }
        tokens_ = tokens_read(placed);
        panel_.emplace(std::move(placed), job.style, job.width, job.height, job.background);
    }
    const std::vector<uint8_t>& frame(Results&& results) {
        results_ = std::move(results);
        panel_->set(tokens_);
        return converter_.frame(panel_->image(), panel_->changes());
    }

private:
    Converter converter_;
    size_t slots_ = 0;
    Results results_;
    std::vector<std::pair<uint32_t, double>> tokens_;
    std::vector<std::unique_ptr<GaugeModel>> models_;
    std::optional<Compositor> panel_;
};

// Frames drawn by `threads` workers at once, each with its own compositor;
// the caller's thread reads the values and runs the module's callbacks, a
// writer thread writes the records in frame order. Frames go in runs of a
// few consecutive ones (a worker's next frame differs little from its last,
// and the threads meet once a run, not once a frame) through a ring of
// slots that is reused once a run is written: a fixed number of frames is
// in flight, and at most about 64 MB of records. Which worker draws a run
// does not matter: a compositor redraws what changed since its own last
// frame, and that gives the same pixels as drawing the frame afresh.
class Pipeline {
public:
    Pipeline(const VideoJob& job, int workers, VideoStream& video, Progress& progress)
        : job_(job), video_(video), progress_(progress),
          run_(std::clamp<size_t>((size_t(64) << 20) / (video.record_size() * (size_t(workers) + 3)), 1, 8)),
          slots_(size_t(workers) + 3) {
        for (Slot& s : slots_) s.records.assign(run_, std::vector<uint8_t>(video.record_size()));
        writer_ = std::thread([this] { write_all(); });
        for (int i = 0; i < workers; ++i) workers_.emplace_back([this] { draw(); });
    }
    ~Pipeline() { stop(); }

    // Frames in a run.
    size_t run() const { return run_; }
    // Hands the run of frames from `first` over, one result list a frame;
    // waits while the ring is full. False once the pipeline has stopped (see
    // rethrow).
    bool put(size_t first, std::vector<Results>&& frames) {
        std::unique_lock lock(mutex_);
        Slot& s = slots_[(first / run_) % slots_.size()];
        if (!free_.wait_for(lock, stall_limit, [&] { return stopping_ || s.state == Slot::empty; })) stalled(lock);
        if (stopping_) return false;
        s.first = first;
        s.results = std::move(frames);
        s.state = Slot::queued;
        ++queued_;
        work_.notify_one();
        return true;
    }
    // Waits for every frame handed over to be written.
    void finish() {
        if (writer_.joinable()) writer_.join();
        stop();
    }
    // What stopped the pipeline, if anything did.
    void rethrow() {
        if (error_) std::rethrow_exception(error_);
    }

private:
    struct Slot {
        enum State { empty, queued, drawing, ready } state = empty;
        size_t first = 0;
        std::vector<Results> results;
        std::vector<std::vector<uint8_t>> records;
    };

    void fail(std::exception_ptr e) {
        std::lock_guard lock(mutex_);
        fail_locked(e);
    }
    void fail_locked(std::exception_ptr e) {
        if (!error_) error_ = e;
        stopping_ = true;
        work_.notify_all(), ready_.notify_all(), free_.notify_all();
    }
    // A frame takes milliseconds; a run not drawn, or a slot not freed, for
    // a minute is a fault of the pipeline, which ends the video rather than
    // leaving it waiting for ever.
    static constexpr std::chrono::seconds stall_limit{60};
    void stalled(std::unique_lock<std::mutex>&) {
        fail_locked(std::make_exception_ptr(std::runtime_error("the video's frames stopped coming for 60 s (a fault of the drawing threads)")));
    }
    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            work_.notify_all(), ready_.notify_all(), free_.notify_all();
        }
        if (writer_.joinable()) writer_.join();
        for (std::thread& t : workers_)
            if (t.joinable()) t.join();
    }

    void draw() {
        // After the drawer's last picture, this thread's resampling scratch
        // is handed back before the thread ends.
        struct Release {
            ~Release() { release_thread_scratch(); }
        } release;
        try {
            Drawer drawer(job_, video_);
            for (;;) {
                Slot* s;
                {
                    std::unique_lock lock(mutex_);
                    // Until a run is queued; a stopping pipeline ends the wait.
                    work_.wait(lock, [&] { return stopping_ || drawn_ < queued_; });
                    if (stopping_) return;
                    s = &slots_[drawn_++ % slots_.size()];
                    s->state = Slot::drawing;
                }
                for (size_t i = 0; i < s->results.size(); ++i) {
                    const std::vector<uint8_t>& record = drawer.frame(std::move(s->results[i]));
                    std::memcpy(s->records[i].data(), record.data(), record.size());
                }
                std::lock_guard lock(mutex_);
                s->state = Slot::ready;
                ready_.notify_all();
            }
        } catch (...) {
            fail(std::current_exception());
        }
    }

    void write_all() {
        try {
            for (size_t k = 0; k < job_.frames; k += run_) {
                Slot& s = slots_[(k / run_) % slots_.size()];
                {
                    std::unique_lock lock(mutex_);
                    if (!ready_.wait_for(lock, stall_limit, [&] { return stopping_ || (s.state == Slot::ready && s.first == k); }))
                        stalled(lock);
                    if (stopping_) return;
                }
                for (size_t i = 0; i < s.results.size(); ++i) {
                    video_.write(s.records[i].data());
                    progress_.done(k + i + 1);
                }
                std::lock_guard lock(mutex_);
                s.state = Slot::empty;
                free_.notify_all();
            }
        } catch (...) {
            fail(std::current_exception());
        }
    }

    const VideoJob& job_;
    VideoStream& video_;
    Progress& progress_;
    const size_t run_;
    std::mutex mutex_;
    std::condition_variable work_, ready_, free_;
    std::vector<Slot> slots_;
    size_t queued_ = 0, drawn_ = 0;  // runs
    bool stopping_ = false;
    std::exception_ptr error_;
    std::thread writer_;
    std::vector<std::thread> workers_;
};

}  // namespace

VideoResult write_video(const VideoJob& job, const FrameValues& values_of, ByteSink& sink) {
    // With one thread this draws the frames; with more it only measures.
    Compositor panel(job.gauges, job.style, job.width, job.height, job.background);
    VideoStream video(sink, panel.width(), panel.height(), job.fps, job.full_chroma);
    Progress progress(job.frames, job.clock);
    Values v;
    auto value_of = [&v](uint32_t t) {
        auto it = v.find(t);
        return it == v.end() ? 0.0 : it->second;
    };
    if (job.threads <= 1) {
        Converter converter(video, job.style.background);
        auto tokens = tokens_read(job.gauges);
        for (size_t k = 0; k < job.frames; ++k) {
            v.clear();
            values_of(k, v);
            for (auto& [t, value] : tokens) value = value_of(t);
            panel.set(tokens);
            video.write(converter.frame(panel.image(), panel.changes()).data());
            progress.done(k + 1);
        }
    } else {
        // Each worker keeps a few pictures of the window (its compositor's
        // and its record): a large window gets fewer workers, so that they
        // hold no more than about 512 MB together.
        const size_t each = 12 * size_t(panel.width()) * size_t(panel.height()) + video.record_size();
        const int workers = int(std::clamp<size_t>((size_t(512) << 20) / each, 1, size_t(job.threads)));
        Pipeline pipeline(job, workers, video, progress);
        for (size_t k = 0; k < job.frames; k += pipeline.run()) {
            std::vector<Results> run;
            for (size_t i = k; i < std::min(job.frames, k + pipeline.run()); ++i) {
                v.clear();
                values_of(i, v);  // may throw: the pipeline stops as it goes
                run.push_back(callback_results(job.gauges, value_of));
            }
            if (!pipeline.put(k, std::move(run))) break;
        }
        pipeline.finish();
        pipeline.rethrow();
    }
    video.finish();
    return {panel.width(), panel.height(), progress.rate()};
}

}  // namespace preview
