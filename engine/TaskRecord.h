#pragma once
// One task of the list (a source, where it goes, how it is converted) and what the probe read
// about its source. The tasks live in the task store (engine/TaskStore.h).
#include "app/Globals.h"
#include "engine/ParamCell.h"

#include <QString>
#include <memory>

// What the encoder's banner says about one source. Filled completely by ParseMediaInfo before
// it is attached to a task, never changed afterwards, so readers on other threads may keep it.
// Texts are kept whole: a frame-size part often runs past 20 characters, and the readers need
// all of its leading width x height.
struct MediaInfoRecord {
    QString szBitRate;      // overall bitrate, as on the "Duration:" line
    QString szVideoCodec;   // first part of the "Video:" line
    QString szVideoBitRate; // the "Video:" part with "kb/s"
    QString szVideoSize;    // the "Video:" part with "x" (width x height first)
    QString szInfoMark;     // never written
    QString szFrameRate;    // the "Video:" part with "tb"
    QString szVideoHdr;     // "PQ" or "HLG" for HDR pictures (the "Video:" part "HDR ..."), else ""
    // How a player shows the pictures' colours (the "Video:" part "colours ..."): the matrix,
    // the range and the stream's own tags, "bt709 tv bt709/bt709/bt709", "bt601 pc
    // bt470bg/unknown/unknown", "bt601 tv unknown/unknown/unknown" (a matrix players guess from
    // the size), or "rgb"; "" when the banner does not say.
    QString szVideoColours;
    QString szSampleRate;   // second part of the "Audio:" line
    QString szAudioCodec;   // first part of the "Audio:" line
    QString szAudioBitRate; // fourth part of the "Audio:" line
    QString szChannels;     // third part of the "Audio:" line
    // Seconds, "%0.1f" in the C locale. Empty when the source has no usable duration: not
    // probed yet, or probed without success (see bProbeFailed). Never "0.0" for a failed
    // probe, so the worker probes such a source again instead of converting zero seconds.
    QString szDurationSecs;
    QString szDuration; // the "Duration:" text before its first ","
    // The probe ran but gave no usable duration: no output (encoder missing, start failed),
    // "Duration: N/A", no "Duration:" line, or a duration of zero.
    bool bProbeFailed = false;
    // The probe printed nothing at all: no encoder, a failed start, a source that never
    // answered before the time limit; or the encoder failed (szEncoderError). The conversion
    // worker ends its run on such a source.
    bool bNoOutput = false;
    // Why the encoder said nothing usable, one sentence naming the program (empty when it ran).
    QString szEncoderError;
    // It could not start, or could not run ffmpeg: no source can be read until that is mended.
    bool bNoEncoder = false;

    bool HasDuration() const { return !szDurationSecs.isEmpty(); }
};

// Where a task is in a conversion run, as the list shows it.
enum class TaskStatus {
    None,       // never converted here, or its source changed since
    Reading,    // a new source given by Task Info waits for its probe
    Converting, // its encoder runs now
    Seeking,    // its encoder runs, still before the part the bars can count
    Completed,  // its output is written
    Failed,
    Stopped,
};

// A task's run state: changed by the task store's run verbs only, announced by task id.
struct TaskRunState {
    TaskStatus status = TaskStatus::None;
    int percent = 0;       // of the row, while converting
    QString outputWritten; // the file written, once completed
    QString failure;       // the error report's last line, once failed

    // While the encoder writes, and after it wrote, the output's name may not change.
    bool OutputFixed() const {
        return status == TaskStatus::Converting || status == TaskStatus::Seeking ||
               status == TaskStatus::Completed;
    }
    bool Running() const {
        return status == TaskStatus::Converting || status == TaskStatus::Seeking;
    }
};

struct TaskRecord {
    QString szInputPath;    // full path of the source
    QString szInputTitle;   // file name without folder and extension
    QString szInputFolder;  // folder of the source, ending with "/"
    QString szOutputFolder; // destination folder when the row was first shown
    QString szOutputPath;   // full path of the output file
    QString szProfileName;  // display name of the profile
    QString szInputExt;     // extension without ".", lower case
    QString szTaskField4;   // never written
    QString szTaskField5;   // never written
    QString szParamSummary; // one-line summary of the parameter set
    int nTrimDuration = 0;  // trim length in seconds; used as the row's duration only when > 0
    int nDuration = 0;      // whole seconds of the probed duration; 0 until probed
    // Null until probed. Attached and replaced under the task lock, never filled in place
    // once attached: other threads may be reading it.
    std::shared_ptr<MediaInfoRecord> pMediaInfo;
    QString szFileSize;   // "%dKB"
    int nAspectMode = 0;  // aspect mode used when the row has its own settings
    int bUseGlobal = 0;   // 1: the row follows the global settings
    int nStartTime = 0;   // trim start, seconds
    int nStopTime = 0;    // trim stop, seconds; 0 = to the end
    ParamTree pParamTree; // the row's own parameter set; null = none
    TaskRunState runState; // where the task is in a run (a struct of our own: camelCase)

    // A new record equal to source that shares nothing it owns with it (its own copy of the
    // media information and of the parameter set), so either can be freed or edited alone.
    static std::shared_ptr<TaskRecord> CopyFrom(const TaskRecord& source);
};

using TaskPtr = std::shared_ptr<TaskRecord>;
