#include "InputProbe.h"

#include "FfmpegChild.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace rovezovav {

InputStreams ProbeInput(const std::string& ffmpeg, const std::string& input) {
    InputStreams streams;
    // A pipe or device is read once: what ffprobe took of it, ffmpeg would miss.
    struct stat st {};
    if (::stat(input.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return streams;
    const size_t slash = ffmpeg.rfind('/');
    const std::string ffprobe =
        (slash == std::string::npos ? std::string() : ffmpeg.substr(0, slash + 1)) + "ffprobe";
    if (::access(ffprobe.c_str(), X_OK) != 0)
        return streams;
    FfmpegChild child;
    std::string error;
    // One line a stream: "video,1" for an attached picture.
    if (!child.Start(ffprobe,
                     {"-v", "error", "-show_entries",
                      "stream=codec_type:stream_disposition=attached_pic", "-of", "csv=p=0", "-i",
                      input},
                     error, FfmpegChild::Output::Stdout))
        return streams;
    std::string text;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(child.OutputFd(), buf, sizeof buf);
        if (n > 0) {
            text.append(buf, size_t(n));
        } else if (n < 0 && errno == EINTR) {
            if (StopRequested())
                child.Kill();
        } else {
            break;
        }
    }
    const int status = child.Wait();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return streams;
    streams.known = true;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = std::min(text.find('\n', at), text.size());
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.rfind("video,", 0) != 0)
            continue;
        if (line.compare(6, 1, "1") == 0)
            streams.coverArt = true;
        else
            streams.movingVideo = true;
    }
    return streams;
}

} // namespace rovezovav
