#pragma once
// What an input holds, asked of ffprobe before converting: ffmpeg takes a song's cover art
// for its video stream, which most containers cannot hold.
#include <string>

namespace rovezovav {

struct InputStreams {
    bool known = false;       // ffprobe read the input
    bool movingVideo = false; // a video stream that is no attached picture
    bool coverArt = false;    // an attached picture (a song's cover, a video's thumbnail)
};

// Runs the ffprobe next to the given ffmpeg on one input; nothing known when there is none,
// when the input is no regular file (a pipe is read once, by ffmpeg) or ffprobe cannot read it.
// A stop signal ends it.
InputStreams ProbeInput(const std::string& ffmpeg, const std::string& input);

} // namespace rovezovav
