#!/usr/bin/env python3
# Writes res/profile.ini and res/Profiles/*.ini, the output profiles the program ships.
# Usage: scripts/make-profiles.py res
import os, sys
OUT = sys.argv[1]

SAME = "|same to source"
def kb(vals, auto=True, unit="Kb/s"):
    e = ["|Auto"] if auto else []
    return e + [f"{v}k|{v} {unit}" for v in vals]
def hz(vals, same=True):
    return ([SAME] if same else []) + [f"{v}|{v} Hz" for v in vals]
def fps(vals, same=True):
    return ([SAME] if same else []) + [f"{v}|{v} fps" for v in vals]
def sizes(vals, same=True):
    return ([SAME] if same else []) + [f"{v}|{v}" for v in vals]
def chans(vals, same=False):
    return ([SAME] if same else []) + [f"{v}|{v}" for v in vals]
ASPECT = ["1|Stretch to the new size", "2|Crop to fill the new size",
          "3|Fit with bars on both sides", "4|Fit with a bar on the right",
          "5|Fit with a bar on the left", "6|Fit with a bar at the bottom",
          "7|Fit with a bar at the top"]
GEN_SIZES = ["320x240", "352x288", "640x360", "640x480", "720x480", "720x576", "854x480",
             "1024x576", "1280x720", "1920x1080"]
GEN_FPS = [15, 20, 24, 25, 30, 50, 60]
GEN_VB = [256, 384, 512, 768, 1000, 1500, 2000, 3000, 4000, 6000, 8000]
GEN_AB = [32, 48, 64, 96, 128, 160, 192, 256, 320]

def index_of(entries, value):
    for i, e in enumerate(entries):
        if e.split("|")[0] == value:
            return i
    raise SystemExit(f"no entry {value!r} in {entries}")

def choice(name, show, local, entries, default, help, allow=1, enable=True, mode=1):
    return dict(name=name, show=show, local=local, kind=1, entries=entries,
                default=index_of(entries, default), help=help, allow=allow,
                enable=enable, mode=mode)

def video_cells(vcodecs, vdef, sz, szdef, vb, vbdef, fr, frdef, enable=True):
    mode = 1 if enable else 0
    aspect_mode = (3 if szdef == "" else 1) if enable else 0
    return [
        choice("vcodec", "Video codec", "1,1", vcodecs, vdef,
               "Encoder of the video stream.", 1, enable, mode),
        choice("s", "Video size", "1,2", sz, szdef,
               "Frame size of the output, width x height.", 1, enable, mode),
        choice("vb", "Video bit rate", "1,3", vb, vbdef,
               "Bit rate of the video stream; Auto lets the encoder choose.", 1, enable, mode),
        choice("r", "Frame rate", "1,4", fr, frdef,
               "Frames per second of the output.", 1, enable, mode),
        choice("aspect", "Aspect", "1,5", ASPECT if enable else ["0|None"],
               "3" if enable else "0",
               "How the picture fills a new frame size: stretched, cropped or with bars.",
               0, enable, aspect_mode),
    ] + ([choice("pix_fmt", "Pixel format", "1,9", ["yuv420p|4:2:0"], "yuv420p",
                 "Chroma layout every player can show.", 0, True, 0)] if enable else [])

def audio_cells(acodecs, adef, ab, abdef, ar, ardef, ac, acdef):
    return [
        choice("acodec", "Audio codec", "2,1", acodecs, adef, "Encoder of the audio stream."),
        choice("ab", "Audio bit rate", "2,2", ab, abdef, "Bit rate of the audio stream."),
        choice("ar", "Sample rate", "2,3", ar, ardef, "Audio samples per second."),
        choice("ac", "Channels", "2,4", ac, acdef, "Number of audio channels: 1 mono, 2 stereo."),
    ]

def meta_cells():
    cells = []
    for i, (n, s, h) in enumerate([
            ("title", "Title", "Title written into the output file."),
            ("author", "Author", "Author written into the output file."),
            ("copyright", "Copyright", "Copyright notice written into the output file."),
            ("comment", "Comment", "Comment written into the output file."),
            ("album", "Album", "Album written into the output file."),
            ("timestamp", "Recording time", "Recording time written into the output file, "
             "for example 2024-05-01T12:00:00 or now.")]):
        cells.append(dict(name=n, show=s, local=f"3,{i+1}", kind=4, help=h, allow=0,
                          enable=True, mode=1))
    cells.append(dict(name="t", show="Duration", local="3,7", kind=2, help=
                      "Length of the output, hh:mm:ss; empty converts to the end.",
                      allow=0, enable=True, mode=1, fmax=360000))
    cells.append(dict(name="ss", show="Start time", local="3,8", kind=2, help=
                      "Where the conversion starts, in seconds.", allow=0, enable=True,
                      mode=0, fmax=360000))
    return cells

def write(fname, target, cells):
    L = ["; One output profile: [allset] numbersofnodes, TargetType (output extension); one",
         "; [node<n>] section per encoder switch, parents before children. Choice entries are",
         "; value|text; an entry with an empty value adds no switch.",
         "[allset]", f"numbersofnodes={len(cells)}", "values=", f"TargetType={target}", ""]
    for i, c in enumerate(cells):
        L += [f"[node{i}]", f"strCelltName={c['name']}", f"strShowName={c['show']}",
              "strFatherName=TOP", f"strLocal={c['local']}", f"AlowEdit={c['allow']}",
              "UsedType=0", f"Enable={'TRUE' if c['enable'] else 'FALSE'}",
              f"nValueType={c['kind']}", "nLevel=1", f"nUserMode={c['mode']}"]
        if c["kind"] == 1:
            L.append(f"nStrArraySize={len(c['entries'])}")
            L += [f"sValues[{j}]={e}" for j, e in enumerate(c["entries"])]
            L.append(f"sDefault={c['default']}")
        elif c["kind"] == 4:
            L.append("SValue=")
        else:
            L += ["fValue=0", "fMin=0", f"fMAx={c['fmax']}", "fStep=1"]
        L += [f"Help={c['help']}", ""]
    with open(os.path.join(OUT, fname), "w", newline="\n") as f:
        f.write("\n".join(L))

H264 = ["libx264|H.264", "mpeg4|MPEG-4 Part 2"]
MPEG4 = ["mpeg4|MPEG-4 Part 2", "libx264|H.264"]
AAC = ["aac|AAC", "libmp3lame|MP3"]
GEN_AR = hz([22050, 32000, 44100, 48000])
CH = chans([1, 2])

profiles = [
    ("MP4 - H.264/AAC", "mp4_h264.ini", "mp4",
     video_cells(H264, "libx264", sizes(GEN_SIZES), "", kb(GEN_VB), "", fps(GEN_FPS), "")
     + audio_cells(AAC, "aac", kb(GEN_AB), "128k", GEN_AR, "44100", CH, "2")),
    ("MP4 - MPEG-4/AAC", "mp4_mpeg4.ini", "mp4",
     video_cells(MPEG4, "mpeg4", sizes(GEN_SIZES), "", kb(GEN_VB), "1500k", fps(GEN_FPS), "")
     + audio_cells(AAC, "aac", kb(GEN_AB), "128k", GEN_AR, "44100", CH, "2")),
    ("AVI - MPEG-4/MP3", "avi_mpeg4.ini", "avi",
     video_cells(["mpeg4|MPEG-4 Part 2", "libx264|H.264", "mjpeg|Motion JPEG"], "mpeg4",
                 sizes(GEN_SIZES), "", kb(GEN_VB), "1500k", fps(GEN_FPS), "")
     + audio_cells(["libmp3lame|MP3", "mp2|MP2", "aac|AAC"], "libmp3lame", kb(GEN_AB), "128k",
                   hz([22050, 32000, 44100, 48000]), "44100", CH, "2")),
    ("MPEG-1 Video", "mpeg1.ini", "mpg",
     video_cells(["mpeg1video|MPEG-1"], "mpeg1video",
                 sizes(["352x240", "352x288", "320x240", "640x480", "720x576"], False), "352x288",
                 kb([768, 1000, 1150, 1500, 2000, 3000], False), "1150k",
                 fps([24, 25, 30], False), "25")
     + audio_cells(["mp2|MP2"], "mp2", kb([64, 96, 128, 160, 192, 224, 256], False), "224k",
                   hz([32000, 44100, 48000], False), "44100", CH, "2")),
    ("MPEG-2 Video", "mpeg2.ini", "mpg",
     video_cells(["mpeg2video|MPEG-2"], "mpeg2video",
                 sizes(["720x576", "720x480", "704x576", "352x576", "352x288", "1280x720",
                        "1920x1080"], False), "720x576",
                 kb([2000, 3000, 4000, 6000, 8000, 9000], False), "4000k",
                 fps([24, 25, 30, 50, 60], False), "25")
     + audio_cells(["mp2|MP2"], "mp2", kb([128, 160, 192, 224, 256, 320, 384], False), "224k",
                   hz([32000, 44100, 48000], False), "48000", CH, "2")),
    ("FLV Video", "flv.ini", "flv",
     video_cells(["flv|Sorenson H.263 (FLV1)", "libx264|H.264"], "flv",
                 sizes(["320x240", "400x300", "480x360", "640x360", "640x480", "854x480"]),
                 "320x240", kb([256, 384, 512, 768, 1000, 1500], True), "512k",
                 fps([15, 20, 24, 25, 30]), "25")
     + audio_cells(["libmp3lame|MP3", "aac|AAC"], "libmp3lame",
                   kb([32, 48, 64, 96, 128], False), "64k",
                   hz([11025, 22050, 44100], False), "22050", CH, "2")),
    ("3GP Mobile Video", "3gp.ini", "3gp",
     video_cells(["h263|H.263", "mpeg4|MPEG-4 Part 2"], "h263",
                 sizes(["128x96", "176x144", "352x288"], False), "176x144",
                 kb([64, 96, 128, 192, 256], False), "128k", fps([10, 12, 15, 20, 25], False), "15")
     + audio_cells(["aac|AAC"], "aac", kb([12, 16, 24, 32], False), "12k",
                   hz([8000, 16000, 22050], False), "8000", CH, "1")),
    ("WMV Video", "wmv.ini", "wmv",
     video_cells(["wmv2|WMV 8", "wmv1|WMV 7"], "wmv2", sizes(GEN_SIZES), "",
                 kb(GEN_VB[:9], False), "1500k", fps(GEN_FPS), "")
     + audio_cells(["wmav2|WMA 2", "wmav1|WMA 1"], "wmav2", kb([64, 96, 128, 160, 192], False),
                   "128k", hz([22050, 32000, 44100, 48000], False), "44100", CH, "2")),
    ("MKV - H.264/AAC", "mkv_h264.ini", "mkv",
     video_cells(["libx264|H.264", "mpeg4|MPEG-4 Part 2", "libvpx-vp9|VP9"], "libx264",
                 sizes(GEN_SIZES), "", kb(GEN_VB), "", fps(GEN_FPS), "")
     + audio_cells(["aac|AAC", "libvorbis|Vorbis", "libmp3lame|MP3"], "aac",
                   kb(GEN_AB), "160k", hz([22050, 32000, 44100, 48000]), "48000", CH, "2")),
    ("WebM - VP9/Opus", "webm_vp9.ini", "webm",
     video_cells(["libvpx-vp9|VP9", "libvpx|VP8"], "libvpx-vp9", sizes(GEN_SIZES), "",
                 kb(GEN_VB, False), "1000k", fps(GEN_FPS), "")
     + audio_cells(["libopus|Opus", "libvorbis|Vorbis"], "libopus",
                   kb([32, 48, 64, 96, 128, 160, 192], False), "96k",
                   hz([48000], False), "48000", CH, "2")),
    ("MOV - H.264/AAC", "mov_h264.ini", "mov",
     video_cells(H264, "libx264", sizes(GEN_SIZES), "", kb(GEN_VB), "", fps(GEN_FPS), "")
     + audio_cells(AAC, "aac", kb(GEN_AB), "128k", GEN_AR, "44100", CH, "2")),
    ("MP3 Audio", "mp3.ini", "mp3",
     video_cells(["|None"], "", ["|None"], "", ["|None"], "", ["|None"], "", enable=False)
     + audio_cells(["libmp3lame|MP3"], "libmp3lame", kb(GEN_AB, False), "192k",
                   hz([22050, 32000, 44100, 48000]), "44100", chans([1, 2], True), "2")),
]

os.makedirs(os.path.join(OUT, "Profiles"), exist_ok=True)
P = ["; Output profiles offered by the profile list, in this order. Path is relative to the",
     "; program folder; the parameter-set files live in Profiles/. Default is the 0-based",
     "; index of the profile selected at start.",
     "[AllCount]", f"AllSetNumbers={len(profiles)}", "", "[AllSetProfile]", "Default=0", ""]
for i, (name, fname, target, cells) in enumerate(profiles):
    write(os.path.join("Profiles", fname), target, cells + meta_cells())
    P += [f"[profile{i+1}]", f"SetName={name}", f"Path=Profiles/{fname}", ""]
with open(os.path.join(OUT, "profile.ini"), "w", newline="\n") as f:
    f.write("\n".join(P))
