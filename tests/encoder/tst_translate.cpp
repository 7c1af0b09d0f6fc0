// The encoder front's translation of the system's option dialect into ffmpeg's arguments,
// called directly (tests/platform/tst_rovezovav runs the program itself).
#include "encoder/ArgTranslator.h"
#include "encoder/CodecNames.h"
#include "encoder/FrameFilter.h"

#include <QtTest>

namespace {

QStringList Translate(const QStringList& words, bool& hasOutput) {
    std::vector<std::string> in;
    for (const QString& w : words)
        in.push_back(w.toStdString());
    const rovezovav::Translation t = rovezovav::TranslateArguments(in);
    hasOutput = t.hasOutput;
    QStringList out;
    for (const std::string& a : t.args)
        out << QString::fromStdString(a);
    return out;
}

} // namespace

class TestTranslate : public QObject {
    Q_OBJECT

private slots:
    void translate_data();
    void translate();
    void strayWordIsRefused_data();
    void strayWordIsRefused();
    void frameSize_data();
    void frameSize();
    void highBitDepth_data();
    void highBitDepth();
    void carriesColourMatrix_data();
    void carriesColourMatrix();
};

void TestTranslate::translate_data() {
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<bool>("writes");          // an output is named: an empty one is a failure
    QTest::addColumn<QStringList>("expected"); // after "-hide_banner -nostdin [-abort_on …]"
    const QString in = QStringLiteral("/m/in.avi");
    // What every conversion gets: attached pictures hidden from the choice of streams (before
    // each input), a mixdown at the source level, woven frames made whole, even sizes.
    const QStringList hide{"-discard:v", "all", "-discard:V", "none"};
    const QStringList level{"-rematrix_maxval", "1"};
    const QString whole =
        QStringLiteral("scale=w='max(3,iw)':h='max(3,ih)',yadif=deint=interlaced");
    const QString even = QStringLiteral("crop=trunc(iw/2)*2:trunc(ih/2)*2");
    const QString wholeEven = whole + u',' + even;
    // Into AVI and MP3, the sound laid on its time stamps.
    const QStringList sound{"-af", "aresample=async=1:first_pts=0:rematrix_maxval=1"};
    auto filtered = [&](const QString& chain, const QString& out) {
        const bool untimed = out.endsWith(QLatin1String(".avi"), Qt::CaseInsensitive) ||
                             out.endsWith(QLatin1String(".mp3"), Qt::CaseInsensitive);
        return level + (untimed ? sound : QStringList()) + QStringList{"-vf", chain, out};
    };

    // Flags and values
    QTest::newRow("-y and the other flags take no value, their \"no\" forms neither")
        << QStringList{"-y", "-i", in, "-n", "-nostats", "/m/o.avi"} << true
        << hide + QStringList{"-y", "-i", in, "-n", "-nostats"} + filtered(wholeEven, "/m/o.avi");
    QTest::newRow("a yes/no switch that takes a value as ffmpeg reads it; its no form takes none")
        << QStringList{"-noautorotate", "-i", in, "-autoscale", "0", "-copypriorss", "1", "/m/o.mp4"}
        << true
        << hide + QStringList{"-noautorotate", "-i", in, "-autoscale", "0", "-copypriorss", "1"} +
               filtered(wholeEven, "/m/o.mp4");
    QTest::newRow("an unknown option keeps its value")
        << QStringList{"-i", in, "-no_such_option", "1", "/m/o.avi"} << true
        << hide + QStringList{"-i", in, "-no_such_option", "1"} + filtered(wholeEven, "/m/o.avi");
    QTest::newRow("a choice of several options in one word; a value with blanks stays whole")
        << QStringList{"-i",           in,        "-acodec mp3 -ab 128", "\t-ar\t44100 ", "-vf",
                       "hflip, vflip", "/m/o.avi"}
        << true
        << hide + QStringList{"-i", in, "-c:a", "libmp3lame", "-b:a", "128k", "-ar", "44100"} +
               filtered(whole + ",hflip, vflip," + even, "/m/o.avi");

    // The picture: deinterlace first, then the user's filter, crop, scale, pad, even size
    QTest::newRow("the last -vf counts, -filter:v alike; crop and pad follow it")
        << QStringList{"-i",       in,         "-vf",       "hflip",       "-filter:v",
                       "vflip",    "-croptop", "8",         "-cropbottom", "8",
                       "-padleft", "4",        "-padright", "4",           "/m/o.mp4"}
        << true
        << hide + QStringList{"-i", in} +
               filtered(whole + ",vflip,crop=iw:ih-16:0:8,pad=iw+8:ih+0:4:0," + even, "/m/o.mp4");
    QTest::newRow("crop on both axes, named size")
        << QStringList{"-i", in,           "-croptop", "4",  "-cropbottom", "6",       "-cropleft",
                       "10", "-cropright", "20",       "-s", "hd720",       "/m/o.mp4"}
        << true
        << hide + QStringList{"-i", in} +
               filtered(whole + ",crop=iw-30/sar:ih-10:10/sar:4,scale=1280:720", "/m/o.mp4");
    QTest::newRow("before the input -s is the raw size; a crop waits for the output")
        << QStringList{"-croptop", "10", "-s", "640x480", "-i", in, "/m/o.avi"} << true
        << hide + QStringList{"-s", "640x480", "-i", in} +
               filtered(whole + ",crop=iw:ih-10:0:10," + even, "/m/o.avi");
    QTest::newRow("pixels that do not read as a number count as none")
        << QStringList{"-i", in,          "-padtop", "abc",     "-padbottom",
                       "-5", "-cropleft", "100000",  "/m/o.avi"}
        << true << hide + QStringList{"-i", in} + filtered(wholeEven, "/m/o.avi");

    // Sound
    QTest::newRow("the mixdown level: the user's own kept")
        << QStringList{"-i", in, "-rematrix_maxval", "0.5", "/m/a.mp4"} << true
        << hide + QStringList{"-i", in, "-rematrix_maxval", "0.5", "-vf", wholeEven, "/m/a.mp4"};
    QTest::newRow("the mixdown level: none without sound")
        << QStringList{"-i", in, "-an", "/m/b.mp4"} << true
        << hide + QStringList{"-i", in, "-an", "-vf", wholeEven, "/m/b.mp4"};

    QTest::newRow("sound without time stamps in MP3 is laid on them")
        << QStringList{"-i", in, "-vn", "/m/a.mp3"} << true
        << QStringList{"-i", in, "-vn"} + level + sound + QStringList{"/m/a.mp3"};
    QTest::newRow("sound without time stamps in MP3 by -f is laid on them")
        << QStringList{"-i", in, "-vn", "-f", "mp3", "/m/b.bin"} << true
        << QStringList{"-i", in, "-vn", "-f", "mp3"} + level + sound + QStringList{"/m/b.bin"};
    QTest::newRow("sound without time stamps: after a filter of the profile's own")
        << QStringList{"-i", in, "-vn", "-af", "volume=2", "/m/c.mp3"} << true
        << QStringList{"-i", in, "-vn", "-af",
                       "volume=2,aresample=async=1:first_pts=0:rematrix_maxval=1"} +
               level + QStringList{"/m/c.mp3"};
    QTest::newRow("the time-line resampler mixes down with the output's own mix options")
        << QStringList{"-i",  in,    "-vn", "-clev",          "-3",  "-rematrix_maxval",
                       "0.8", "-ac", "2",   "-lfe_mix_level", "1,x", "/m/a.mp3"}
        << true
        << QStringList{"-i",
                       in,
                       "-vn",
                       "-clev",
                       "-3",
                       "-rematrix_maxval",
                       "0.8",
                       "-ac",
                       "2",
                       "-lfe_mix_level",
                       "1,x",
                       "-af",
                       "aresample=async=1:first_pts=0:clev=-3:rematrix_maxval=0.8",
                       "/m/a.mp3"};
    QTest::newRow("AAC given few bits a channel: a limit below full scale, after the mixdown")
        << QStringList{"-i", in, "-vn", "-acodec", "aac", "-ab", "12", "-ar", "8000", "-ac", "1",
                       "/m/a.3gp"}
        << true
        << QStringList{"-i", in, "-vn", "-c:a", "aac", "-b:a", "12k", "-ar", "8000", "-ac", "1"} +
               level +
               QStringList{"-af",
                           "aformat=sample_rates=8000:channel_layouts=mono,"
                           "alimiter=limit=-7dB:level=0:latency=1",
                           "/m/a.3gp"};
    QTest::newRow("AAC with few bits into AVI: the limit after the time-line resampler")
        << QStringList{"-i", in, "-vn", "-acodec", "aac", "-ab", "64k", "-ac", "2", "-af",
                       "volume=2", "/m/b.avi"}
        << true
        << QStringList{"-i", in, "-vn", "-c:a", "aac", "-b:a", "64k", "-ac", "2", "-af",
                       "volume=2,aresample=async=1:first_pts=0:rematrix_maxval=1,aformat="
                       "channel_layouts=stereo,alimiter=limit=-7dB:level=0:latency=1"} +
               level + QStringList{"/m/b.avi"};
    QTest::newRow("AAC with bits enough: no limit")
        << QStringList{"-i", in, "-vn", "-acodec", "aac", "-ab", "96k", "-ac", "1", "/m/a.mp4"}
        << true
        << QStringList{"-i", in, "-vn", "-c:a", "aac", "-b:a", "96k", "-ac", "1"} + level +
               QStringList{"/m/a.mp4"};
    QTest::newRow("another encoder with few bits: no limit")
        << QStringList{"-i", in, "-vn", "-acodec", "libopus", "-ab", "12k", "-ac", "1", "/m/b.mkv"}
        << true
        << QStringList{"-i", in, "-vn", "-c:a", "libopus", "-b:a", "12k", "-ac", "1"} + level +
               QStringList{"/m/b.mkv"};
    QTest::newRow("AAC at its default rate: no limit")
        << QStringList{"-i", in, "-vn", "-acodec", "aac", "/m/c.mp4"} << true
        << QStringList{"-i", in, "-vn", "-c:a", "aac"} + level + QStringList{"/m/c.mp4"};
    QTest::newRow("sound copied: nothing added")
        << QStringList{"-i", in, "-vn", "-acodec", "copy", "/m/a.avi"} << true
        << QStringList{"-i", in, "-vn", "-c:a", "copy"} + level + QStringList{"/m/a.avi"};
    QTest::newRow("sound left out: nothing added")
        << QStringList{"-i", in, "-an", "/m/b.avi"} << true
        << hide + QStringList{"-i", in, "-an", "-vf", wholeEven, "/m/b.avi"};
    QTest::newRow("a format with time stamps: nothing added")
        << QStringList{"-i", in, "-vn", "/m/c.mkv"} << true
        << QStringList{"-i", in, "-vn"} + level + QStringList{"/m/c.mkv"};

    // Cover art
    QTest::newRow("a song format keeps the cover")
        << QStringList{"-i", in, "/m/o.MP3"} << true
        << QStringList{"-i", in} + filtered(wholeEven, "/m/o.MP3");
    QTest::newRow("a song format by -f keeps the cover")
        << QStringList{"-i", in, "-f", "flac", "/m/o"} << true
        << QStringList{"-i", in, "-f", "flac"} + filtered(wholeEven, "/m/o");
    QTest::newRow("hidden before every input")
        << QStringList{"-i", "/m/a.avi", "-i", "/m/b.avi", "/m/o.mp4"} << true
        << hide + QStringList{"-i", "/m/a.avi"} + hide + QStringList{"-i", "/m/b.avi"} +
               filtered(wholeEven, "/m/o.mp4");

    // Start and length
    QTest::newRow("a start in hours and minutes seeks the input; the length stays")
        << QStringList{"-i", in, "-ss", "00:01:00", "-t", "5", "/m/o.avi"} << true
        << hide + QStringList{"-ss", "00:01:00", "-i", in, "-t", "5"} +
               filtered(wholeEven, "/m/o.avi");
    QTest::newRow("the input seeks already: the output's start stays")
        << QStringList{"-ss", "5", "-i", in, "-ss", "1", "/m/o.avi"} << true
        << hide + QStringList{"-ss", "5", "-i", in, "-ss", "1"} + filtered(wholeEven, "/m/o.avi");
    QTest::newRow("two inputs: the start stays with the output")
        << QStringList{"-i", "/m/a.avi", "-i", "/m/b.avi", "-ss", "3", "/m/o.avi"} << true
        << hide + QStringList{"-i", "/m/a.avi"} + hide + QStringList{"-i", "/m/b.avi", "-ss", "3"} +
               filtered(wholeEven, "/m/o.avi");

    // HDR pictures into 8 bits are tone-mapped to BT.709 right after deinterlacing; an output
    // as deep as the source keeps its HDR, an output without a picture needs nothing.
    const QString toneMapHead =
        QStringLiteral(",zscale=tin=%1:min=bt2020nc:pin=bt2020:t=linear:npl=100,"
                       "format=gbrpf32le,zscale=p=bt709,tonemap=tonemap=mobius:desat=0");
    const QString toneMapTail = QStringLiteral(",zscale=t=bt709:m=bt709:r=tv,format=yuv420p");
    const QString pq = toneMapHead.arg("smpte2084") + ":peak=100" + toneMapTail;
    const QString hlg = toneMapHead.arg("arib-std-b67") + toneMapTail;
    QTest::newRow("PQ into 8-bit 4:2:0, before the size and the bars")
        << QStringList{"-i",       in,        "-vcodec",  "mpeg4",      "-s",
                       "640x360",  "-padtop", "60",       "-padbottom", "60",
                       "-pix_fmt", "yuv420p", "-tonemap", "pq",         "/m/o.avi"}
        << true
        << hide + QStringList{"-i", in, "-c:v", "mpeg4", "-pix_fmt", "yuv420p"} +
               filtered(whole + pq + ",scale=640:360,pad=640:480:0:60", "/m/o.avi");
    QTest::newRow("HLG into an encoder of 8 bits only")
        << QStringList{"-i", in, "-tonemap", "hlg", "-vcodec", "wmv2", "/m/o.wmv"} << true
        << hide + QStringList{"-i", in, "-c:v", "wmv2"} +
               filtered(whole + hlg + ',' + even, "/m/o.wmv");
    QTest::newRow("HLG into 10 bits stays HDR")
        << QStringList{"-i", in, "-tonemap", "hlg", "-pix_fmt", "yuv420p10le", "/m/o.mkv"} << true
        << hide + QStringList{"-i", in, "-pix_fmt", "yuv420p10le"} +
               filtered(wholeEven, "/m/o.mkv");
    QTest::newRow("HLG into H.264 of the source's depth stays HDR")
        << QStringList{"-i", in, "-tonemap", "hlg", "-vcodec", "libx264", "/m/o.mp4"} << true
        << hide + QStringList{"-i", in, "-c:v", "libx264"} + filtered(wholeEven, "/m/o.mp4");
    QTest::newRow("HDR without a picture: nothing to map")
        << QStringList{"-i", in, "-tonemap", "pq", "-vn", "/m/o.mp3"} << true
        << QStringList{"-i", in, "-vn"} + level + sound + QStringList{"/m/o.mp3"};
    QTest::newRow("HDR copied: nothing to map")
        << QStringList{"-i", in, "-tonemap", "pq", "-c:v", "copy", "/m/o.mkv"} << true
        << hide + QStringList{"-i", in, "-c:v", "copy"} + level + QStringList{"/m/o.mkv"};
    QTest::newRow("an unknown transfer maps nothing")
        << QStringList{"-i", in, "-tonemap", "dolby", "-vcodec", "mpeg4", "/m/o.avi"} << true
        << hide + QStringList{"-i", in, "-c:v", "mpeg4"} + filtered(wholeEven, "/m/o.avi");

    // A rate other than the source's: each output frame shows the picture of its own time
    // (frames dropped at the output instead made the picture run late), as early in the chain
    // as the user's own filter allows. Without the source's rate "-r" stays alone.
    QTest::newRow("a rate other than the source's, before the size")
        << QStringList{"-i", in,   "-vcodec",     "h263", "-s",      "176x144",
                       "-r", "15", "-sourcerate", "25",   "/m/o.3gp"}
        << true
        << hide + QStringList{"-i", in, "-c:v", "h263", "-r", "15"} +
               filtered(whole + ",fps=15,scale=176:144", "/m/o.3gp");
    QTest::newRow("after the user's filter, which may change the time of frames")
        << QStringList{"-i",          in,   "-vf",     "setpts=0.5*PTS", "-r:v", "30000/1001",
                       "-sourcerate", "60", "/m/o.avi"}
        << true
        << hide + QStringList{"-i", in, "-r:v", "30000/1001"} +
               filtered(whole + ",setpts=0.5*PTS,fps=30000/1001," + even, "/m/o.avi");
    QTest::newRow("before a tone map, which then has fewer frames to do")
        << QStringList{"-i", in,   "-tonemap",    "pq",    "-vcodec", "flv",
                       "-r", "25", "-sourcerate", "59.94", "/m/o.flv"}
        << true
        << hide + QStringList{"-i", in, "-c:v", "flv", "-r", "25"} +
               filtered(whole + ",fps=25" + pq + ',' + even, "/m/o.flv");
    QTest::newRow("MPEG-1 writes the nearest of its rates: the pictures are picked for it")
        << QStringList{"-i", in, "-vcodec", "mpeg1video", "-r", "20", "-sourcerate", "25",
                       "/m/a.mpg"}
        << true
        << hide + QStringList{"-i", in, "-c:v", "mpeg1video", "-r", "20"} +
               filtered(whole + ",fps=24000/1001," + even, "/m/a.mpg");
    QTest::newRow("MPEG-1 at 29.97 writes 30000/1001")
        << QStringList{"-i", in, "-vcodec", "mpeg1video", "-r", "29.97", "-sourcerate", "25",
                       "/m/b.mpg"}
        << true
        << hide + QStringList{"-i", in, "-c:v", "mpeg1video", "-r", "29.97"} +
               filtered(whole + ",fps=30000/1001," + even, "/m/b.mpg");
    QTest::newRow("-r before the input: nothing picked")
        << QStringList{"-r", "10", "-i", in, "-sourcerate", "25", "/m/a.avi"} << true
        << hide + QStringList{"-r", "10", "-i", in} + filtered(wholeEven, "/m/a.avi");
    QTest::newRow("the output's rate without the source's: nothing picked")
        << QStringList{"-i", in, "-r", "25", "/m/b.avi"} << true
        << hide + QStringList{"-i", in, "-r", "25"} + filtered(wholeEven, "/m/b.avi");
    QTest::newRow("a copied picture keeps its frames")
        << QStringList{"-i", in, "-c:v", "copy", "-r", "25", "-sourcerate", "30", "/m/o.mkv"}
        << true
        << hide + QStringList{"-i", in, "-c:v", "copy", "-r", "25"} + level +
               QStringList{"/m/o.mkv"};

    // Colours: "-colours <source>:<matrix players assume for the output>". Where the output
    // carries no tag the pixels are converted in the scale that sizes them, and tagged all the
    // same; where it does, a tag says it: the source's own go along, the ones it lacks are
    // filled in (MP4 keeps them only all three together).
    auto tagged = [&](const QStringList& tags, const QString& chain, const QString& out) {
        return level + tags + QStringList{"-vf", chain, out};
    };
    const QString toSd =
        QStringLiteral("in_color_matrix=bt709:in_range=tv:out_color_matrix=bt601:out_range=tv");
    const QStringList sdTag{"-colorspace", "smpte170m"};
    QTest::newRow("HD BT.709 into a small untagged frame: converted while scaled")
        << QStringList{"-i",      in,        "-vcodec",  "flv",
                       "-s",      "320x240", "-colours", "bt709,tv,bt709/bt709/bt709:bt601",
                       "/m/o.flv"}
        << true
        << hide + QStringList{"-i", in, "-c:v", "flv"} +
               tagged(sdTag, whole + ",scale=320:240:" + toSd, "/m/o.flv");
    QTest::newRow("untagged SD shown at its size in HD: a scale of its own, before the bars")
        << QStringList{"-i",      in,   "-vcodec",  "wmv2",
                       "-padtop", "20", "-colours", "bt601,tv,unknown/unknown/unknown:bt709",
                       "/m/o.wmv"}
        << true
        << hide + QStringList{"-i", in, "-c:v", "wmv2"} +
               tagged({"-colorspace", "bt709"},
                      whole +
                          ",scale=in_color_matrix=bt601:in_range=tv:out_color_matrix=bt709:"
                          "out_range=tv,pad=iw+0:ih+20:0:20," +
                          even,
                      "/m/o.wmv");
    QTest::newRow("untagged into a format with tags: tagged as players showed the source")
        << QStringList{"-i",      in,         "-vcodec",  "mpeg4",
                       "-s",      "1280x720", "-colours", "bt601,tv,unknown/unknown/unknown:bt709",
                       "/m/o.mp4"}
        << true
        << hide + QStringList{"-i", in, "-c:v", "mpeg4"} +
               tagged({"-colorspace", "smpte170m", "-color_primaries", "smpte170m", "-color_trc",
                       "smpte170m"},
                      whole + ",scale=1280:720", "/m/o.mp4");
    QTest::newRow("the source's own tags go along, the missing ones are filled in")
        << QStringList{"-i",      in,         "-vcodec",
                       "mpeg4",   "-colours", "bt601,tv,bt470bg/unknown/bt709:bt709",
                       "/m/o.mov"}
        << true
        << hide + QStringList{"-i", in, "-c:v", "mpeg4"} +
               tagged({"-color_primaries", "smpte170m"}, wholeEven, "/m/o.mov");
    QTest::newRow("tagged into a format with tags: as ever")
        << QStringList{"-i",      in,        "-vcodec",  "libx264",
                       "-s",      "640x360", "-colours", "bt709,tv,bt709/bt709/bt709:bt601",
                       "/m/o.avi"}
        << true
        << hide + QStringList{"-i", in, "-c:v", "libx264"} +
               filtered(whole + ",scale=640:360", "/m/o.avi");
    QTest::newRow("full range into a format with tags: brought to TV range")
        << QStringList{"-i",      in,         "-vcodec",
                       "libx264", "-colours", "bt601,pc,bt470bg/unknown/unknown:bt601",
                       "/m/o.mkv"}
        << true
        << hide + QStringList{"-i", in, "-c:v", "libx264"} +
               filtered(whole + ",scale=in_range=pc:out_range=tv," + even, "/m/o.mkv");
    QTest::newRow("full range into an untagged format: range and matrix")
        << QStringList{"-i",      in,        "-vcodec",  "mpeg1video",
                       "-s",      "352x288", "-colours", "bt601,pc,bt470bg/unknown/unknown:bt601",
                       "/m/o.mpg"}
        << true
        << hide + QStringList{"-i", in, "-c:v", "mpeg1video"} +
               tagged(sdTag,
                      whole + ",scale=352:288:in_color_matrix=bt601:in_range=pc:"
                              "out_color_matrix=bt601:out_range=tv",
                      "/m/o.mpg");
    QTest::newRow("RGB: written in the matrix players assume")
        << QStringList{"-i",      in,         "-vcodec",   "libx264", "-pix_fmt",
                       "yuv420p", "-colours", "rgb:bt709", "/m/o.mp4"}
        << true
        << hide + QStringList{"-i", in, "-c:v", "libx264", "-pix_fmt", "yuv420p"} +
               tagged({"-colorspace", "bt709"},
                      whole + ",scale=out_color_matrix=bt709:out_range=tv," + even, "/m/o.mp4");
    QTest::newRow("Motion JPEG is shown as BT.601 whatever it is tagged")
        << QStringList{"-i",      in,         "-vcodec",
                       "mjpeg",   "-colours", "bt709,tv,bt709/bt709/bt709:bt601",
                       "/m/o.mov"}
        << true
        << hide + QStringList{"-i", in, "-c:v", "mjpeg"} +
               tagged(sdTag, whole + ",scale=" + toSd + ',' + even, "/m/o.mov");
    QTest::newRow("HDR mapped to BT.709, then into a small untagged frame")
        << QStringList{"-i",       in,
                       "-tonemap", "pq",
                       "-vcodec",  "flv",
                       "-s",       "320x240",
                       "-colours", "bt2020,tv,bt2020nc/bt2020/smpte2084:bt601",
                       "/m/o.flv"}
        << true
        << hide + QStringList{"-i", in, "-c:v", "flv"} +
               tagged(sdTag, whole + pq + ",scale=320:240:" + toSd, "/m/o.flv");
    QTest::newRow("no colours for kept HDR")
        << QStringList{"-i", in, "-tonemap", "hlg", "-pix_fmt", "yuv420p10le", "-colours",
                       "bt2020,tv,bt2020nc/bt2020/arib-std-b67:bt601", "/m/a.mkv"}
        << true
        << hide + QStringList{"-i", in, "-pix_fmt", "yuv420p10le"} +
               filtered(wholeEven, "/m/a.mkv");
    QTest::newRow("no colours where the user tags the output")
        << QStringList{"-i", in, "-colorspace", "bt709", "-colours",
                       "bt601,tv,unknown/unknown/unknown:bt709", "/m/b.avi"}
        << true
        << hide + QStringList{"-i", in, "-colorspace", "bt709"} + filtered(wholeEven, "/m/b.avi");
    QTest::newRow("no colours for an RGB output")
        << QStringList{"-i", in, "-vcodec", "png", "-colours",
                       "bt709,tv,unknown/unknown/unknown:bt601", "/m/c.mkv"}
        << true << hide + QStringList{"-i", in, "-c:v", "png"} + filtered(wholeEven, "/m/c.mkv");
    QTest::newRow("no colours without a picture")
        << QStringList{"-i", in, "-vn", "-colours", "rgb:bt709", "/m/d.mkv"} << true
        << QStringList{"-i", in, "-vn"} + level + QStringList{"/m/d.mkv"};

    // Codecs
    QTest::newRow("hevc is libx265, which takes no level")
        << QStringList{"-i", in, "-vcodec", "hevc", "-level", "13", "/m/o.mkv"} << true
        << hide + QStringList{"-i", in, "-c:v", "libx265"} + filtered(wholeEven, "/m/o.mkv");
    QTest::newRow("a hardware H.264 encoder keeps the level")
        << QStringList{"-i", in, "-c:v", "h264_vaapi", "-level", "13", "/m/o.mkv"} << true
        << hide + QStringList{"-i", in, "-c:v", "h264_vaapi", "-level", "13"} +
               filtered(wholeEven, "/m/o.mkv");
    QTest::newRow("-c copy: no level, no picture filters")
        << QStringList{"-i", in, "-c", "copy", "-level", "13", "/m/o.mp4"} << true
        << hide + QStringList{"-i", in, "-c", "copy"} + level + QStringList{"/m/o.mp4"};
    QTest::newRow("older options: -intra, -vhook, unknown preset, tags, -scodec")
        << QStringList{"-i",    in,     "-intra", "-vhook", "x.so",    "-vpre",    "libx264-max",
                       "-year", "2001", "-track", "3",      "-scodec", "mov_text", "/m/o.mp4"}
        << true
        << hide + QStringList{"-i",        in,          "-g",      "1",    "-metadata",
                              "date=2001", "-metadata", "track=3", "-c:s", "mov_text"} +
               filtered(wholeEven, "/m/o.mp4");

    // Names
    QTest::newRow("names with quotes, blanks, $, a leading - and non-ASCII")
        << QStringList{"-i", "-y -i.avi", "/m/it's \"q\" $HOME `x` Größe 日本語.mp4"} << true
        << hide + QStringList{"-i", "-y -i.avi"} +
               filtered(wholeEven, "/m/it's \"q\" $HOME `x` Größe 日本語.mp4");
    QTest::newRow("names with leading blanks")
        << QStringList{"-i", "  a b.avi", "  c d.avi"} << true
        << hide + QStringList{"-i", "  a b.avi"} + filtered(wholeEven, "  c d.avi");
    QTest::newRow("- alone is standard output")
        << QStringList{"-i", in, "-f", "avi", "-"} << true
        << hide + QStringList{"-i", in, "-f", "avi"} + level + sound +
               QStringList{"-vf", wholeEven, "-"};

    // Bad input: passed on for ffmpeg to name the fault
    QTest::newRow("no words") << QStringList{} << false << QStringList{};
    QTest::newRow("blank words only") << QStringList{"", " ", "\t"} << false << QStringList{};
    QTest::newRow("-i without a file") << QStringList{"-i"} << false << QStringList{"-i"};
    QTest::newRow("a value missing at the end")
        << QStringList{"-i", in, "-t"} << false << QStringList{"-i", in, "-t"};
    QTest::newRow("a value missing before the output takes it: nothing is written")
        << QStringList{"-i", in, "-vcodec", "/m/o.avi"} << false
        << QStringList{"-i", in, "-c:v", "/m/o.avi"};
}

void TestTranslate::translate() {
    QFETCH(QStringList, words);
    QFETCH(bool, writes);
    QFETCH(QStringList, expected);
    bool hasOutput = false;
    const QStringList args = Translate(words, hasOutput);
    QCOMPARE(hasOutput, writes);
    QStringList head{"-hide_banner", "-nostdin"};
    if (writes)
        head << QStringList{"-abort_on", "empty_output"};
    QCOMPARE(args, head + expected);
}

// A word where an option belongs that is none would be a second output, written over with -y
// (a user's file at that path replaced): such words are refused and nothing is translated.
void TestTranslate::strayWordIsRefused_data() {
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QString>("stray"); // the word the refusal names
    const QString in = QStringLiteral("/m/in.avi");
    const QString user = QStringLiteral("/home/u/keep.mp4");
    const QStringList tail{"-qmin", "1", "-qmax", "51", "/m/o.avi"};
    QTest::newRow("the value of a switch that takes none")
        << QStringList{"-y", "-i", in, "-shortest", user} + tail << user;
    QTest::newRow("the value of a switch without a name")
        << QStringList{"-y", "-i", in, "-", user} + tail << "-";
    QTest::newRow("a switch name with a blank, passed as one word")
        << QStringList{"-y", "-i", in, "-my title", user} + tail << user;
    QTest::newRow("a piece of an option string passed as one word")
        << QStringList{"-y", "-i", in, " -vcodec mpeg4 stray"} + tail << "stray";
    QTest::newRow("\"--\", which makes ffmpeg take the next word for a file")
        << QStringList{"-y", "-i", in, "--", "-x.mp4"} + tail << "--";
    QTest::newRow("a second output") << QStringList{"-i", in, "/m/a.mp4", "/m/b.mp3"} << "/m/a.mp4";
    QTest::newRow("options after the output")
        << QStringList{"-i", in, "/m/o.avi", "-vcodec", "mpeg4"} << "/m/o.avi";
    QTest::newRow("a value missing after the output")
        << QStringList{"-i", in, "/m/o.avi", "-t"} << "/m/o.avi";
}

void TestTranslate::strayWordIsRefused() {
    QFETCH(QStringList, words);
    QFETCH(QString, stray);
    std::vector<std::string> in;
    for (const QString& w : words)
        in.push_back(w.toStdString());
    const rovezovav::Translation t = rovezovav::TranslateArguments(in);
    const QString why = QString::fromStdString(t.refused);
    QVERIFY2(why.contains(u'"' + stray + u'"'), qPrintable(why));
    // Said so that the row's report names it as the error.
    QVERIFY2(why.startsWith(QLatin1String("invalid command")), qPrintable(why));
    QVERIFY(t.args.empty());
    QVERIFY(!t.hasOutput);
}

// A size that reads becomes a scale filter; any other goes on to ffmpeg as "-s".
void TestTranslate::frameSize_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("WxH") << "640x480" << true << 640 << 480;
    QTest::newRow("odd") << "1x1" << true << 1 << 1;
    QTest::newRow("name") << "hd1080" << true << 1920 << 1080;
    QTest::newRow("old TV name") << "ntsc" << true << 720 << 480;
    QTest::newRow("largest") << "100000x2" << true << 100000 << 2;
    QTest::newRow("too large") << "100001x2" << false << 0 << 0;
    QTest::newRow("zero") << "0x240" << false << 0 << 0;
    QTest::newRow("no height") << "320x" << false << 0 << 0;
    QTest::newRow("no width") << "x240" << false << 0 << 0;
    QTest::newRow("capital X") << "320X240" << false << 0 << 0;
    QTest::newRow("three numbers") << "320x240x2" << false << 0 << 0;
    QTest::newRow("negative") << "-320x240" << false << 0 << 0;
    QTest::newRow("leading blank") << " 320x240" << false << 0 << 0;
    QTest::newRow("name in capitals") << "HD720" << false << 0 << 0;
    QTest::newRow("empty") << "" << false << 0 << 0;
}

void TestTranslate::frameSize() {
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(int, width);
    QFETCH(int, height);
    int w = 0, h = 0;
    QCOMPARE(rovezovav::ParseFrameSize(text.toStdString(), w, h), ok);
    if (ok) {
        QCOMPARE(w, width);
        QCOMPARE(h, height);
    }
}

// Which outputs keep an HDR source's depth (and so its HDR) rather than being tone-mapped.
void TestTranslate::highBitDepth_data() {
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QString>("pixelFormat");
    QTest::addColumn<bool>("deep");
    QTest::newRow("8-bit 4:2:0") << "libx264"
                                 << "yuv420p" << false;
    QTest::newRow("10-bit 4:2:0") << "libx264"
                                  << "yuv420p10le" << true;
    QTest::newRow("12 bits, native order") << "libx265"
                                           << "yuv444p12" << true;
    QTest::newRow("semi-planar 10 bits") << "libx265"
                                         << "p010" << true;
    QTest::newRow("semi-planar 4:2:2, 10 bits") << "libx265"
                                                << "p210le" << true;
    QTest::newRow("16-bit grey, big-endian") << "ffv1"
                                             << "gray16be" << true;
    QTest::newRow("48-bit RGB") << "png"
                                << "rgb48be" << true;
    QTest::newRow("nv12 counts its layout, not bits") << "libx264"
                                                      << "nv12" << false;
    QTest::newRow("4:1:0 is 8 bits") << "mpeg4"
                                     << "yuv410p" << false;
    QTest::newRow("24-bit RGB is 8 a component") << "png"
                                                 << "rgb24" << false;
    QTest::newRow("none given: H.264 keeps the depth") << "libx264"
                                                       << "" << true;
    QTest::newRow("none given: MPEG-4 part 2 has 8 bits only") << "mpeg4"
                                                               << "" << false;
    QTest::newRow("none given: WMV has 8 bits only") << "wmv2"
                                                     << "" << false;
}

void TestTranslate::highBitDepth() {
    QFETCH(QString, codec);
    QFETCH(QString, pixelFormat);
    QFETCH(bool, deep);
    QCOMPARE(rovezovav::KeepsHighBitDepth(codec.toStdString(), pixelFormat.toStdString()), deep);
}
// Which outputs tell players their colour matrix (the rest are guessed from the frame size).
void TestTranslate::carriesColourMatrix_data() {
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("carries");
    QTest::newRow("H.264 in its own video, even in AVI") << "libx264"
                                                         << ""
                                                         << "/o/a.avi" << true;
    QTest::newRow("MPEG-2 in its own video") << "mpeg2video"
                                             << ""
                                             << "/o/a.mpg" << true;
    QTest::newRow("MPEG-1 has no place for it") << "mpeg1video"
                                                << ""
                                                << "/o/a.mpg" << false;
    QTest::newRow("MPEG-4 part 2 in MP4: the format keeps it") << "mpeg4"
                                                               << ""
                                                               << "/o/a.MP4" << true;
    QTest::newRow("MPEG-4 part 2 in AVI") << "mpeg4"
                                          << ""
                                          << "/o/a.avi" << false;
    QTest::newRow("MPEG-4 part 2 in 3GP") << "mpeg4"
                                          << ""
                                          << "/o/a.3gp" << false;
    QTest::newRow("VP8 in WebM") << "libvpx"
                                 << ""
                                 << "/o/a.webm" << true;
    QTest::newRow("Matroska by -f") << "mpeg4"
                                    << "matroska"
                                    << "/o/a" << true;
    QTest::newRow("Sorenson in FLV") << "flv"
                                     << ""
                                     << "/o/a.flv" << false;
    QTest::newRow("WMV in ASF") << "wmv2"
                                << ""
                                << "/o/a.wmv" << false;
    QTest::newRow("Motion JPEG, even in MOV") << "mjpeg"
                                              << ""
                                              << "/o/a.mov" << false;
}

void TestTranslate::carriesColourMatrix() {
    QFETCH(QString, codec);
    QFETCH(QString, format);
    QFETCH(QString, output);
    QFETCH(bool, carries);
    QCOMPARE(rovezovav::CarriesColourMatrix(codec.toStdString(), format.toStdString(),
                                            output.toStdString()),
             carries);
}

QTEST_GUILESS_MAIN(TestTranslate)
#include "tst_translate.moc"
