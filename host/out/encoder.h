// Where a video's frame stream goes (--video FILE): standard output for
// "--video -" and under the Debian wrapper, which encodes it itself; the file
// itself for a .y4m name; otherwise an ffmpeg.exe child process that reads
// the stream on a pipe and encodes FILE. A file appears under its name only
// once it is whole: the frames or the encoder's output go to a part file
// beside it, renamed into place at the end.
#pragma once

#include <memory>
#include <string>

#include "host/out/video.h"

namespace preview {

enum class VideoTargetKind { standard_output, y4m_file, encoder };

// What --video (and --ffmpeg) ask for, worked out before anything is drawn.
struct VideoTargetPlan {
    VideoTargetKind kind = VideoTargetKind::standard_output;
    std::string video;   // as typed
    std::string ffmpeg;  // the encoder to run, as found or typed
    bool replaces = false;  // a video of that name is there, and is replaced
};

// Plans the target of `video` ("-", NAME.y4m or NAME.mp4/.webm/.gif/.apng).
// `ffmpeg_option` is --ffmpeg's value ("" when not given); `to_stdout` says
// the stream goes to standard output whatever the name (the wrapper encodes).
// "" or the one-line message naming what is missing. A video of that name
// marked read-only is not replaced: refused here, before anything is drawn.
std::string plan_video_target(const std::string& video, const std::string& ffmpeg_option, bool to_stdout,
                              VideoTargetPlan& plan);

// The ffmpeg.exe beside this program, else the first on PATH; "" if none.
// The current directory is not searched: a video made in a downloads folder
// must not run whatever program lies there.
std::string find_ffmpeg();

// A command line that hands `args` to a program through CommandLineToArgvW's
// rules unchanged, spaces, quotes and backslashes included.
std::wstring quote_arguments(const std::vector<std::wstring>& args);

class VideoTarget : public ByteSink {
public:
    // Opens the target; on failure returns null with the message in `error`.
    static std::unique_ptr<VideoTarget> open(const VideoTargetPlan& plan, std::string& error);
    // After the last frame: everything delivered, the encoder finished, the
    // file in place. "" or the one-line reason it is not written.
    virtual std::string finish() = 0;
    // The video failed or stopped: the stream ended and nothing left behind.
    // The encoder's own reason when it stopped reading, else "".
    virtual std::string abandon() = 0;
};

}  // namespace preview
