// Video: a panel drawn frame after frame and sent as a YUV4MPEG2 stream to
// a byte sink (a pipe into the encoder, a file). The caller supplies each
// frame's values, in order; this part draws, converts and writes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/draw/compositor.h"
#include "host/draw/pictures.h"

namespace preview {

// Where a frame stream's bytes go.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    // False when not all of the bytes were taken (the reader stopped, the
    // disk is full).
    virtual bool write(const void* data, size_t size) = 0;
    // Everything written so far delivered; false as write.
    virtual bool flush() = 0;
};

// A C stream, put in binary mode: stdout for the wrapper's pipe into ffmpeg.
class FileSink : public ByteSink {
public:
    explicit FileSink(FILE* file);
    bool write(const void* data, size_t size) override;
    bool flush() override;

private:
    FILE* file_;
};

// Thrown when the sink takes no more bytes. Into a pipe this means the
// encoder stopped reading; it says why itself.
struct StreamStopped {};

// A YUV4MPEG2 stream: chroma at half resolution (4:2:0) for the formats that
// store it so anyway (half the bytes through the pipe), at full resolution
// (4:4:4) for GIF and APNG. Odd sizes are padded to even ones.
class VideoStream {
public:
    // Writes the stream's header.
    VideoStream(ByteSink& sink, int width, int height, int fps, bool full_chroma);
    // The bytes of one frame's record in the stream ("FRAME" and its planes).
    size_t record_size() const { return record_size_; }
    // Converts a picture into its record; pixels past the picture's edge are
    // `pad`. Touches nothing but `record`, so threads may convert at once.
    void convert(const Image& image, Rgb8 pad, uint8_t* record) const;
    // Only the part of the record that shows `region` of the picture (the
    // rest of the record is left as it was).
    void convert(const Image& image, Rgb8 pad, uint8_t* record, const Rect& region) const;
    // Writes a converted record.
    void write(const uint8_t* record);
    // Both in one.
    void frame(const Image& image, Rgb8 pad);
    void finish();

private:
    ByteSink& sink_;
    int w_, h_;
    bool full_;
    size_t record_size_;
    std::vector<uint8_t> record_;
};

// What a video shows and how.
struct VideoJob {
    std::vector<Placement> gauges;         // as a Compositor draws them
    std::optional<int> width, height;      // the window's size, if given
    const Bitmap* background = nullptr;    // the window's background bitmap, if any
    Style style;
    int fps = 30;
    bool full_chroma = false;  // GIF and APNG
    size_t frames = 0;
    // The flight's own clock at a frame ("14:03:27"), for the progress line;
    // empty for a sweep.
    std::function<std::string(size_t index)> clock;
    // Threads that draw frames; with more than one, frames are drawn at the
    // same time and written in order, a fixed number of them in flight. The
    // stream's bytes are the same for any number.
    int threads = 1;
};

// The values of frame `index` into `values`; called once per frame, in
// order from 0. May throw to end the video.
using FrameValues = std::function<void(size_t index, Values& values)>;

struct VideoResult {
    int width = 0, height = 0;
    double rate = 0;  // frames rendered per second
};

// Draws every frame and writes the stream, with a progress line on stderr.
// Throws StreamStopped when the sink stops taking bytes.
VideoResult write_video(const VideoJob& job, const FrameValues& values_of, ByteSink& sink);

}  // namespace preview
