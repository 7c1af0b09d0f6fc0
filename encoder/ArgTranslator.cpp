#include "ArgTranslator.h"

#include "CodecNames.h"
#include "ColourPlan.h"
#include "FrameFilter.h"
#include "SoundFilter.h"
#include "platform/EncoderSwitches.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace rovezovav {

namespace {

// Older options that carried a metadata field.
constexpr std::pair<const char*, const char*> kMetadata[] = {
    {"title", "title"},     {"author", "artist"},       {"artist", "artist"},
    {"comment", "comment"}, {"copyright", "copyright"}, {"album", "album"},
    {"genre", "genre"},     {"year", "date"},           {"track", "track"},
};

constexpr const char* kX264Presets[] = {"ultrafast", "superfast", "veryfast", "faster",
                                        "fast",      "medium",    "slow",     "slower",
                                        "veryslow",  "placebo"};

// Pixels of an older crop or pad option; what does not read as a number counts as 0.
int Pixels(const std::string& v) {
    const long n = std::strtol(v.c_str(), nullptr, 10);
    return n > 0 && n < 100000 ? int(n) : 0;
}

// A bare bit rate below 1000 was meant in kbit/s.
std::string BitRate(const std::string& v) {
    if (!v.empty() && v.size() <= 3 && std::strspn(v.c_str(), "0123456789") == v.size() &&
        std::atoi(v.c_str()) > 0)
        return v + "k";
    return v;
}

// Streams were once numbered "0.1"; now "0:1".
std::string MapSpec(std::string v) {
    const size_t dot = v.find('.');
    if (dot != std::string::npos && dot > 0 && dot + 1 < v.size() &&
        std::strspn(v.c_str(), "0123456789.") == v.size())
        v[dot] = ':';
    return v;
}

std::vector<std::string> SplitBlanks(const std::string& text) {
    std::vector<std::string> pieces;
    size_t at = 0;
    while ((at = text.find_first_not_of(" \t", at)) != std::string::npos) {
        const size_t end = std::min(text.find_first_of(" \t", at), text.size());
        pieces.push_back(text.substr(at, end - at));
        at = end;
    }
    return pieces;
}

// The older crop and pad options, in pixels.
constexpr std::pair<const char*, int FrameOptions::*> kFramePixels[] = {
    {"croptop", &FrameOptions::cropTop},   {"cropbottom", &FrameOptions::cropBottom},
    {"cropleft", &FrameOptions::cropLeft}, {"cropright", &FrameOptions::cropRight},
    {"padtop", &FrameOptions::padTop},     {"padbottom", &FrameOptions::padBottom},
    {"padleft", &FrameOptions::padLeft},   {"padright", &FrameOptions::padRight},
};

// An option that shapes the frame, kept for the filter chain; false for any other.
bool FrameOption(FrameOptions& f, const std::string& name, const std::string& v) {
    for (const auto& [option, field] : kFramePixels) {
        if (name == option) {
            f.*field = Pixels(v);
            return true;
        }
    }
    if (name == "padcolor")
        f.padColor = v;
    else if (name == "vf" || name == "filter:v")
        f.userFilter = v;
    else if (name == "s")
        f.size = v; // on the input side it goes back as it came (see AddInput)
    else if (name == "tonemap")
        f.hdr = v;
    else if (name == "colours")
        f.colours = v;
    else if (name == "sourcerate")
        f.sourceRate = v;
    else
        return false;
    return true;
}

// An option whose name (and value) ffmpeg now spells otherwise; false for any other.
bool RenamedOption(std::vector<std::string>& o, const std::string& name, const std::string& v) {
    if (name == "vcodec" || name == "c:v" || name == "codec:v")
        o.insert(o.end(), {"-c:v", VideoCodecName(v)});
    else if (name == "acodec" || name == "c:a" || name == "codec:a")
        o.insert(o.end(), {"-c:a", AudioCodecName(v)});
    else if (name == "scodec")
        o.insert(o.end(), {"-c:s", v});
    else if (name == "b" || name == "vb" || name == "b:v")
        o.insert(o.end(), {"-b:v", BitRate(v)});
    else if (name == "ab" || name == "b:a")
        o.insert(o.end(), {"-b:a", BitRate(v)});
    else if (name == "qscale")
        o.insert(o.end(), {"-q:v", v});
    else if (name == "map")
        o.insert(o.end(), {"-map", MapSpec(v)});
    else
        return false;
    return true;
}

// Input options that hide attached pictures (a song's cover, a video's thumbnail) from
// ffmpeg's choice of streams, which would take a song's cover for the video. The moving
// pictures ("V") are kept by the later option, which wins.
const std::vector<std::string> kHideAttachedPictures = {"-discard:v", "all", "-discard:V", "none"};

Translation Refused(const std::string& why) {
    Translation t;
    t.refused = "invalid command: " + why + "; nothing was converted";
    return t;
}

// Only the last word names the file to write: a word where an option belongs (a value that lost
// its switch) would be a second output, written over without asking; so would the word after
// "--".
Translation StrayWord(const std::string& word) {
    return Refused("\"" + word + "\" stands where an option belongs, and only the last word " +
                   "may name the output file");
}

// The files ffmpeg 5.1 writes for args: each word where an option belongs that is none ("-"
// alone is standard output), and the word after "--".
size_t FfmpegOutputs(const std::vector<std::string>& args) {
    size_t outputs = 0;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--" || a.size() < 2 || a[0] != '-') {
            ++outputs;
            i += a == "--" ? 1 : 0;
        } else if (!platform::SwitchTakesNoValue(std::string_view(a).substr(1))) {
            ++i; // its value, whatever it looks like
        }
    }
    return outputs;
}

struct File {
    std::vector<std::string> options;
    std::string url;
    FrameOptions frame;
    bool coversLeftOut = false; // an output whose video stream ffmpeg chooses, cover excluded
};

bool Has(const std::vector<std::string>& options, const char* option) {
    return std::find(options.begin(), options.end(), option) != options.end();
}

// The rate an MPEG-1 encoder writes for the one asked: the nearest of the rates the format
// has (the encoder takes that one); any other encoder writes the rate asked. A rate that does
// not read as a number is left for ffmpeg to judge.
std::string EncoderRate(const std::string& encoder, const std::string& rate) {
    if (encoder != "mpeg1video")
        return rate;
    char* end = nullptr;
    double asked = std::strtod(rate.c_str(), &end);
    if (end && *end == '/') {
        const double den = std::strtod(end + 1, &end);
        asked = den > 0 ? asked / den : 0;
    }
    if (!end || *end != '\0' || !(asked > 0))
        return rate;
    constexpr const char* kRates[] = {"24000/1001", "24", "25",         "30000/1001",
                                      "30",         "50", "60000/1001", "60"};
    constexpr double kValues[] = {24000 / 1001.0, 24, 25, 30000 / 1001.0, 30, 50,
                                  60000 / 1001.0, 60};
    size_t best = 0;
    for (size_t i = 1; i < std::size(kValues); ++i)
        if (std::abs(kValues[i] - asked) < std::abs(kValues[best] - asked))
            best = i;
    return kRates[best];
}

class Translator {
public:
    Translation Run(const std::vector<std::string>& words);

private:
    // Applies one option to the pending file: a flag when value is null.
    void Option(const std::string& name, const std::string* value);
    void FlagOption(const std::string& name);
    // Presets, metadata fields and the options passed on as they are.
    void OtherOption(const std::string& name, const std::string& value);
    // The pending options go to the file named now.
    void AddOutput(const std::string& url);
    void AddInput(const std::string& url);
    Translation Result() const;
    void FinishOutput(File& out);
    // The output's frame rate and colours, for a picture encoded anew.
    void PlanPicture(File& out, const std::string& encoder, const std::string& format,
                     const std::string& pixelFormat, bool keepsHdr);
    void MoveSeekToInput(File& out);

    File m_pending;
    std::vector<File> m_inputs, m_outputs;
    bool m_complexGraph = false; // the outputs' streams may come from a -filter_complex
};

void Translator::Option(const std::string& name, const std::string* value) {
    if (!value)
        FlagOption(name);
    else if (!FrameOption(m_pending.frame, name, *value) &&
             !RenamedOption(m_pending.options, name, *value))
        OtherOption(name, *value);
}

void Translator::FlagOption(const std::string& name) {
    std::vector<std::string>& o = m_pending.options;
    if (name == "deinterlace")
        m_pending.frame.deinterlace = true;
    else if (name == "intra")
        o.insert(o.end(), {"-g", "1"});
    else if (name == "sameq" || name == "same_quant" || name == "hq" || name == "newvideo" ||
             name == "newaudio" || name == "newsubtitle")
        ; // gone from the encoder; its default does the same or better
    else
        o.push_back("-" + name);
}

void Translator::OtherOption(const std::string& name, const std::string& v) {
    std::vector<std::string>& o = m_pending.options;
    if (name == "vhook")
        return; // no longer exists, and runs outside code
    if (name == "filter_complex" || name == "lavfi" || name == "filter_complex_script")
        m_complexGraph = true;
    if (name == "vpre") {
        // Old preset files are gone; a preset name of the H.264 encoder still means itself.
        if (std::any_of(std::begin(kX264Presets), std::end(kX264Presets),
                        [&v](const char* p) { return v == p; }))
            o.insert(o.end(), {"-preset", v});
        return;
    }
    for (const auto& [old, key] : kMetadata) {
        if (name == old) {
            o.insert(o.end(), {"-metadata", std::string(key) + "=" + v});
            return;
        }
    }
    o.insert(o.end(), {"-" + name, v});
}

void Translator::MoveSeekToInput(File& out) {
    // A start point on the output side makes ffmpeg decode everything before it; on the input
    // side it seeks, with the same frames in the result.
    if (m_inputs.size() != 1 || m_outputs.size() != 0)
        return;
    std::vector<std::string>& in = m_inputs[0].options;
    if (std::find(in.begin(), in.end(), "-ss") != in.end())
        return;
    std::vector<std::string>& o = out.options;
    for (size_t i = 0; i + 1 < o.size(); ++i) {
        if (o[i] == "-ss") {
            if (std::strtod(o[i + 1].c_str(), nullptr) == 0.0 &&
                o[i + 1].find(':') == std::string::npos)
                return; // nothing to skip: no seek at all
            in.push_back(o[i]);
            in.push_back(o[i + 1]);
            o.erase(o.begin() + long(i), o.begin() + long(i) + 2);
            return;
        }
    }
}

void Translator::FinishOutput(File& out) {
    MoveSeekToInput(out);
    std::vector<std::string>& o = out.options;

    std::string codec, audioCodec, format, pixelFormat;
    for (size_t i = 0; i + 1 < o.size(); ++i) {
        if (o[i] == "-c:v" || o[i] == "-c" || o[i] == "-codec")
            codec = o[i + 1];
        if (o[i] == "-c:a" || o[i] == "-c" || o[i] == "-codec")
            audioCodec = o[i + 1];
        if (o[i] == "-f")
            format = o[i + 1];
        if (o[i] == "-pix_fmt")
            pixelFormat = o[i + 1];
    }
    const bool noVideo = Has(o, "-vn");
    // A song's cover would become the video of a video format, which cannot hold it as a
    // cover and fails: such an output gets the song alone. MP3 and FLAC keep the cover.
    out.coversLeftOut = !noVideo && !Has(o, "-map") && !KeepsCoverArt(format, out.url);

    // "-level" only where the video encoder takes it.
    const std::string encoder = OutputVideoCodec(codec, format, out.url);
    if (noVideo || encoder == "copy" || !TakesLevel(encoder)) {
        for (size_t i = 0; i + 1 < o.size();) {
            if (o[i] == "-level")
                o.erase(o.begin() + long(i), o.begin() + long(i) + 2);
            else
                ++i;
        }
    }

    // An output as deep as its HDR source keeps it HDR; the tags come with its frames.
    const bool keepsHdr = !out.frame.hdr.empty() && KeepsHighBitDepth(encoder, pixelFormat);
    if (keepsHdr)
        out.frame.hdr.clear();

    ShapeSound(o, audioCodec, format, out.url, m_complexGraph);

    std::string keepSize;
    out.frame.encoded = !noVideo && encoder != "copy" && !m_complexGraph;
    if (out.frame.encoded)
        PlanPicture(out, encoder, format, pixelFormat, keepsHdr);
    const std::string chain = BuildFilterChain(out.frame, keepSize);
    if (!chain.empty())
        o.insert(o.end(), {"-vf", chain});
    if (!keepSize.empty())
        o.insert(o.end(), {"-s", keepSize});
}

void Translator::PlanPicture(File& out, const std::string& encoder, const std::string& format,
                             const std::string& pixelFormat, bool keepsHdr) {
    std::vector<std::string>& o = out.options;
    // A rate on the output side alone drops and repeats frames late: the picture would run
    // behind the sound. The source's rate is given only where it differs.
    if (!out.frame.sourceRate.empty()) {
        for (size_t i = 0; i + 1 < o.size(); ++i)
            if (o[i] == "-r" || o[i] == "-r:v")
                out.frame.rate = EncoderRate(encoder, o[i + 1]);
    }
    // The user's own colour tag decides; an HDR output keeps the source's.
    if (out.frame.colours.empty() || keepsHdr || Has(o, "-colorspace"))
        return;
    const ColourPlan plan = PlanColours(out.frame.colours, MapsToSdr(out.frame.hdr), encoder,
                                        format, out.url, pixelFormat);
    out.frame.colourScale = plan.scale;
    o.insert(o.end(), plan.options.begin(), plan.options.end());
}

Translation Translator::Run(const std::vector<std::string>& all) {
    std::vector<std::string> words;
    for (const std::string& w : all)
        if (w.find_first_not_of(" \t") != std::string::npos)
            words.push_back(w);

    for (size_t i = 0; i < words.size(); ++i) {
        // Where an option belongs, a word holding blanks is a piece of the option string passed
        // as one argument: its own words count (no file name starts with a blank or a "-").
        const size_t first = words[i].find_first_not_of(" \t");
        if (words[i][first] == '-' && words[i].find_first_of(" \t", first) != std::string::npos) {
            const std::vector<std::string> pieces = SplitBlanks(words[i]);
            words.erase(words.begin() + long(i));
            words.insert(words.begin() + long(i), pieces.begin(), pieces.end());
        }
        const std::string& w = words[i];
        if (w.size() < 2 || w[0] != '-') { // a file to write ("-" alone is stdout)
            if (i + 1 < words.size())
                return StrayWord(w);
            AddOutput(w);
            continue;
        }
        if (w == "--")
            return StrayWord(w);
        const std::string name = w.substr(1);
        if (platform::SwitchTakesNoValue(name)) {
            Option(name, nullptr);
            continue;
        }
        if (i + 1 >= words.size()) { // a value is missing: ffmpeg says so
            m_pending.options.push_back(w);
            continue;
        }
        const std::string& value = words[++i];
        if (name == "i")
            AddInput(value);
        else
            Option(name, &value);
    }
    return Result();
}

void Translator::AddOutput(const std::string& url) {
    File out = std::move(m_pending);
    m_pending = File{};
    out.url = url;
    FinishOutput(out);
    m_outputs.push_back(std::move(out));
}

void Translator::AddInput(const std::string& url) {
    File in = std::move(m_pending);
    m_pending = File{};
    // Before an input, "-s" is the size of raw pictures and "-vf" makes no sense; crop and pad
    // options wait for the output they belong to.
    if (!in.frame.size.empty())
        in.options.insert(in.options.end(), {"-s", in.frame.size});
    if (!in.frame.userFilter.empty())
        in.options.insert(in.options.end(), {"-vf", in.frame.userFilter});
    m_pending.frame = in.frame;
    m_pending.frame.size.clear();
    m_pending.frame.userFilter.clear();
    in.url = url;
    m_inputs.push_back(std::move(in));
}

Translation Translator::Result() const {
    Translation t;
    t.args = {"-hide_banner", "-nostdin"};
    // ffmpeg ends with 0 after writing no frame at all (a trim past the end); that is a failure.
    if (!m_outputs.empty())
        t.args.insert(t.args.end(), {"-abort_on", "empty_output"});
    const bool hideCovers =
        !m_outputs.empty() && std::all_of(m_outputs.begin(), m_outputs.end(),
                                          [](const File& out) { return out.coversLeftOut; });
    for (const File& in : m_inputs) {
        if (hideCovers)
            t.args.insert(t.args.end(), kHideAttachedPictures.begin(), kHideAttachedPictures.end());
        t.args.insert(t.args.end(), in.options.begin(), in.options.end());
        t.args.push_back("-i");
        t.args.push_back(in.url);
    }
    for (const File& out : m_outputs) {
        t.args.insert(t.args.end(), out.options.begin(), out.options.end());
        t.args.push_back(out.url);
    }
    // Options after the last file: ffmpeg warns that they may be ignored, as it always did.
    t.args.insert(t.args.end(), m_pending.options.begin(), m_pending.options.end());
    t.hasOutput = !m_outputs.empty();
    return t;
}

} // namespace

Translation TranslateArguments(const std::vector<std::string>& words) {
    Translation t = Translator().Run(words);
    // Whatever the words said, ffmpeg is to write the last word alone.
    if (t.refused.empty() && FfmpegOutputs(t.args) != (t.hasOutput ? 1u : 0u))
        return Refused("the translated command would name more than one output file");
    return t;
}

} // namespace rovezovav
