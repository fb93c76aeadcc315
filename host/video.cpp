/*
 * Renders the gauge panel frame by frame and writes it as an uncompressed YUV4MPEG2 stream. For
 * each frame write_video collects the values, lets the Compositor draw them, and hands the image
 * to VideoStream, which converts it to planes and writes them to the sink. A refused write or
 * flush is thrown as StreamStopped and ends the loop at once. Progress reports on stderr and
 * measures the rate that is returned.
 */
#include "host/video.h"

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <chrono>

namespace preview {

// In text mode the C runtime would write each byte 10 as two bytes and so shift the planes.
FileSink::FileSink(FILE* file) : file_(file) { _setmode(_fileno(file_), _O_BINARY); }

bool FileSink::write(const void* data, size_t size) { return std::fwrite(data, 1, size, file_) == size; }

bool FileSink::flush() { return std::fflush(file_) == 0; }

// Sizes round up to even, 5 to 6, since 4:2:0 halves both directions. planes_ is sized from w_, h_
// and full_, so these have to be declared before it: 640x480 needs 460800 bytes, or 921600 with
// full chroma. The stream header goes out here, ahead of any frame.
VideoStream::VideoStream(ByteSink& sink, int width, int height, int fps, bool full_chroma)
    : sink_(sink), w_((width + 1) & ~1), h_((height + 1) & ~1), full_(full_chroma),
      planes_(size_t(w_) * h_ + 2 * (full_ ? size_t(w_) * h_ : size_t(w_ / 2) * (h_ / 2))) {
    char header[96];
    const int n = std::snprintf(header, sizeof header, "YUV4MPEG2 W%d H%d F%d:1 Ip A1:1 C%s\n", w_, h_, fps,
                                full_ ? "444" : "420jpeg");
    if (!sink_.write(header, size_t(n))) throw StreamStopped{};
}

// The picture is placed at the top left: what it lacks on the right or at the bottom is filled
// with `pad`, and what exceeds the stream size is cut. planes_ is overwritten in full each time.
void VideoStream::frame(const Image& img, Rgb8 pad) {
    // BT.601, limited range, as ffmpeg reads a plain YUV4MPEG2 stream.
    auto Y = [](const Rgb8& p) { return uint8_t(16 + ((66 * p.r + 129 * p.g + 25 * p.b + 128) >> 8)); };
    // The weights add up to zero, so any grey gives exactly 128. Pure blue gives 128 + (28688 >>
    // 8) = 240, the upper limit. The sums can be negative, and the shift then rounds down.
    auto U = [](int r, int g, int b) { return uint8_t(128 + ((-38 * r - 74 * g + 112 * b + 128) >> 8)); };
    auto V = [](int r, int g, int b) { return uint8_t(128 + ((112 * r - 94 * g - 18 * b + 128) >> 8)); };
    auto at = [&](int x, int y) -> const Rgb8& { return x < img.width && y < img.height ? img.at(x, y) : pad; };
    const size_t n = size_t(w_) * h_;
    uint8_t* y = planes_.data();
    for (int row = 0; row < h_; ++row) {
        uint8_t* out = y + size_t(row) * w_;
        // A row as wide as the stream is read straight through a pointer, which relies on its
        // pixels lying side by side. An image of odd width is one pixel short and takes the padded
        // path.
        if (row < img.height && img.width == w_) {
            const Rgb8* in = &img.at(0, row);
            for (int col = 0; col < w_; ++col) out[col] = Y(in[col]);
        } else {
            for (int col = 0; col < w_; ++col) out[col] = Y(at(col, row));
        }
    }
    uint8_t* u = y + n;
    if (full_) {
        uint8_t* v = u + n;
        for (int row = 0; row < h_; ++row)
            for (int col = 0; col < w_; ++col) {
                const Rgb8& p = at(col, row);
                u[size_t(row) * w_ + col] = U(p.r, p.g, p.b);
                v[size_t(row) * w_ + col] = V(p.r, p.g, p.b);
            }
    } else {
        const int cw = w_ / 2, ch = h_ / 2;
        uint8_t* v = u + size_t(cw) * ch;
        for (int row = 0; row < ch; ++row)
            for (int col = 0; col < cw; ++col) {
                // Each chroma sample averages a 2x2 block, and the + 2 rounds to nearest: 10, 10,
                // 10 and 12 add up to 42 and give 11. The even size lets the blocks cover the
                // frame exactly.
                const Rgb8 &a = at(2 * col, 2 * row), &b = at(2 * col + 1, 2 * row), &c = at(2 * col, 2 * row + 1),
                           &d = at(2 * col + 1, 2 * row + 1);
                const int r = (a.r + b.r + c.r + d.r + 2) / 4, g = (a.g + b.g + c.g + d.g + 2) / 4,
                          bl = (a.b + b.b + c.b + d.b + 2) / 4;
                u[size_t(row) * cw + col] = U(r, g, bl);
                v[size_t(row) * cw + col] = V(r, g, bl);
            }
    }
    static const char tag[] = "FRAME\n";
    // The tag goes out without its terminating zero, which would otherwise be read as the first
    // luma byte.
    if (!sink_.write(tag, sizeof tag - 1) || !sink_.write(planes_.data(), planes_.size())) throw StreamStopped{};
}

// Buffered output can fail as late as the flush, so a full disk may show only here.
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
    // `n` counts finished frames from 1. The rate is the average since the start and is updated
    // before the early returns, so rate() is right even when nothing is printed. The lower bound
    // on the elapsed time avoids a division by zero.
    void done(size_t n) {
        const auto now = clock::now();
        rate_ = n / std::max(1e-9, std::chrono::duration<double>(now - start_).count());
        if (n < total_ && now - shown_ < std::chrono::milliseconds(terminal_ ? 250 : 10000)) return;
        shown_ = now;
        if (n == total_ && !terminal_) return;  // the summary line follows
        // With 120 of 300 frames done at 60 frames/s, 3 s are left.
        const double left = (total_ - n) / rate_;
        // clock_ takes the frame's index from 0, hence n - 1.
        const std::string at = clock_ ? ", flight clock " + clock_(n - 1) : "";
        // The three trailing spaces wipe what a longer line left behind; the last frame ends the
        // line instead.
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
    // shown_ is initialised from start_, so start_ has to stay declared first.
    clock::time_point start_, shown_;
    double rate_ = 0;
};

}  // namespace

VideoResult write_video(const VideoSpec& spec, const FrameValues& values_of, ByteSink& sink) {
    Compositor panel(spec.gauges, spec.style, spec.width, spec.height, spec.background);
    VideoStream video(sink, panel.width(), panel.height(), spec.fps, spec.full_chroma);
    Progress progress(spec.frames, spec.clock);
    Values v;
    // Reads `v` by reference, so the one lambda serves every frame. A token without a value reads
    // as 0.
    auto value_of = [&v](uint32_t t) {
        auto it = v.find(t);
        return it == v.end() ? 0.0 : it->second;
    };
    for (size_t k = 0; k < spec.frames; ++k) {
        // Without the clearing, a value that is absent from this frame would linger from the
        // previous one.
        v.clear();
        values_of(k, v);
        video.frame(panel.frame(value_of), spec.style.background);
        progress.done(k + 1);
    }
    video.finish();
    // This is the panel's own size, which can be one less than the stream's rounded one. The rate
    // is 0 when there were no frames.
    return {panel.width(), panel.height(), progress.rate()};
}

}  // namespace preview
