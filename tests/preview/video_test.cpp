// The video's frame stream: drawn by many threads at once it is byte for
// byte the stream that one thread draws, and a stream that stops (the
// encoder quit, a bad row in the log) ends the video without hanging.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>

#include "host/out/video.h"
#include "tests/preview/preview_fixture.h"

namespace {

struct MemorySink : preview::ByteSink {
    std::string bytes;
    size_t limit = std::numeric_limits<size_t>::max();  // takes no more than this
    bool write(const void* data, size_t n) override {
        if (bytes.size() + n > limit) return false;
        bytes.append(static_cast<const char*>(data), n);
        return true;
    }
    bool flush() override { return true; }
};

struct Panel {
    std::map<std::string, preview::GaugeModel> models;
    preview::VideoJob job;
};

// The six gauges as the host places them, with another module's gauge among
// them, in a window one pixel wider and taller than even.
const Panel& six_gauges() {
    static const Panel p = [] {
        Panel p;
        const struct {
            const char* gauge;
            preview::Box box;
        } places[] = {{"RPM", {20, 20, 148, 155}}, {"MP", {180, 20, 151, 151}},    {"AS", {340, 20, 151, 176}},
                      {"op", {500, 20, 250, 330}}, {"Blank", {20, 220, 148, 148}}, {"e1", {180, 230, 151, 178}}};
        for (const auto& g : places) {
            EXPECT_EQ(test::preview_host().model(g.gauge, p.models[g.gauge]), "") << g.gauge;
            p.job.gauges.push_back({&p.models[g.gauge], std::string("Pelkad!") + g.gauge, g.box});
        }
        p.job.gauges.push_back({nullptr, "Other!Clock", {20, 400, 120, 120}});
        p.job.width = 761, p.job.height = 561;
        return p;
    }();
    return p;
}

// Frame k's values: the needles jump about their ranges, hold still for a
// few frames, creep, and read NaN once.
void values_of(const Panel& p, size_t k, preview::Values& v) {
    const int count = 40;
    const size_t at = k < 10 ? (k * 17) % count : k < 14 ? 3 : k;
    for (const auto& [name, m] : p.models) {
        const auto s = preview::sweep_values(m, int(at % count), count);
        for (size_t i = 0; i < m.needles.size(); ++i) v[m.needles[i].token] = s[i];
    }
    if (k == 20) v[161] = std::numeric_limits<double>::quiet_NaN();
}

std::string stream(preview::VideoJob job, int threads, size_t frames) {
    const Panel& p = six_gauges();
    job.threads = threads;
    job.frames = frames;
    MemorySink sink;
    preview::write_video(job, [&](size_t k, preview::Values& v) { values_of(p, k, v); }, sink);
    return sink.bytes;
}

// Where two streams part: "frame 3, byte 1200 of its record".
std::string first_difference(const std::string& a, const std::string& b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    if (i == a.size() && i == b.size()) return "none";
    const size_t header = a.find('\n') + 1;
    const size_t frame = (a.find("FRAME\n", header + 1) == std::string::npos ? a.size() : a.find("FRAME\n", header + 1)) - header;
    if (i < header) return "byte " + std::to_string(i) + " of the header";
    return "frame " + std::to_string((i - header) / frame + 1) + ", byte " + std::to_string((i - header) % frame) +
           " of its record (lengths " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + ")";
}

// The stream as it would be with every frame drawn afresh by a compositor
// of its own and converted whole.
std::string fresh_stream(const preview::VideoJob& job, size_t frames) {
    const Panel& p = six_gauges();
    MemorySink sink;
    preview::Compositor measure(job.gauges, job.style, job.width, job.height);
    preview::VideoStream video(sink, measure.width(), measure.height(), job.fps, job.full_chroma);
    for (size_t k = 0; k < frames; ++k) {
        preview::Values v;
        values_of(p, k, v);
        preview::Compositor fresh(job.gauges, job.style, job.width, job.height);
        video.frame(fresh.frame([&](uint32_t t) { return v.count(t) ? v[t] : 0.0; }), job.style.background);
    }
    return sink.bytes;
}

TEST(Video, ManyThreadsWriteTheStreamOfOne) {
    const struct {
        const char* name;
        int threads;
        bool full_chroma;
        size_t frames;
    } cases[] = {
        {"2 threads", 2, false, 32},
        {"7 threads", 7, false, 32},
        {"16 threads, more than the frames", 16, false, 9},
        {"5 threads, full chroma (GIF, APNG)", 5, true, 24},
    };
    for (const auto& c : cases) {
        preview::VideoJob job = six_gauges().job;
        job.full_chroma = c.full_chroma;
        const std::string one = stream(job, 1, c.frames);
        const std::string many = stream(job, c.threads, c.frames);
        const size_t record = 6 + 762 * 562 * (c.full_chroma ? 3 : 1) + (c.full_chroma ? 0 : 2 * 381 * 281);
        const size_t header = one.find('\n') + 1;
        // The odd window padded to even; the range said (the matrix the encoder is told).
        EXPECT_EQ(one.substr(0, header), std::string("YUV4MPEG2 W762 H562 F30:1 Ip A1:1 C") +
                                             (c.full_chroma ? "444" : "420jpeg") + " XCOLORRANGE=LIMITED\n")
            << c.name << ": the stream's header";
        EXPECT_EQ(one.size(), header + c.frames * record) << c.name << ": the one-thread stream's length";
        EXPECT_EQ(first_difference(fresh_stream(job, c.frames), one), "none")
            << c.name << ": where the one-thread stream differs from frames drawn afresh";
        EXPECT_EQ(first_difference(one, many), "none") << c.name << ": where the stream of " << c.threads
                                                       << " threads differs from the one-thread stream";
    }
}

TEST(Video, AStoppedStreamEndsTheVideo) {
    const Panel& p = six_gauges();
    for (int threads : {1, 6}) {
        preview::VideoJob job = p.job;
        job.threads = threads;
        job.frames = 200;
        // The encoder quits after a few frames.
        MemorySink sink;
        sink.limit = 5 * 1000 * 1000;
        bool stopped = false;
        try {
            preview::write_video(job, [&](size_t k, preview::Values& v) { values_of(p, k, v); }, sink);
        } catch (const preview::StreamStopped&) {
            stopped = true;
        }
        EXPECT_TRUE(stopped) << threads << " threads: expected StreamStopped once the sink took no more";
        // The values of frame 30 cannot be read.
        MemorySink all;
        std::string what;
        try {
            preview::write_video(job, [&](size_t k, preview::Values& v) {
                if (k == 30) throw std::runtime_error("row 31 is bad");
                values_of(p, k, v);
            }, all);
        } catch (const std::runtime_error& e) {
            what = e.what();
        }
        EXPECT_EQ(what, "row 31 is bad") << threads << " threads: the error of the frame values";
        EXPECT_LE(all.bytes.size(), 100 + 30 * (6 + 762 * 562 * 3 / 2)) << threads << " threads: frames past the bad row written";
    }
}

}  // namespace
