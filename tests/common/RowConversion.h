#pragma once
// A source converted with a shipped profile the way the conversion worker does it for an
// untrimmed row on the global settings: probed, its command built (size and aspect, colours,
// frame rate, level) and the encoder run.
#include "TestSupport.h"
#include "engine/ConversionRun.h"
#include "engine/MediaProbe.h"
#include "engine/MpegStructs.h"
#include "engine/OptionString.h"
#include "engine/ProfileList.h"
#include "platform/Process.h"

#include <QFile>

namespace rowconversion {

inline ParamTree LoadProfile(const QString& name) {
    CMpegStructs set;
    set.Load(GetProfileParamFile(name));
    return CopyParamTree(set.GetRootCell());
}

// The command the worker builds for the row. aspectMode 0: the set's.
inline ConvertCommand CommandFor(const ParamTree& set, const QString& source,
                                 const QString& output, int aspectMode = 0) {
    MediaInfoRecord info;
    ParseMediaInfo(ProbeMedia(source, QStringLiteral("-i ")), info);
    RowCommandParts parts{source,
                          output,
                          GetParamFromTree(set),
                          0,
                          0,
                          info.szVideoSize,
                          info.szFrameRate,
                          aspectMode ? aspectMode : GetAspectMode(set),
                          info.szVideoHdr,
                          info.szVideoColours};
    return BuildRowCommand(testsupport::ProgramFolder(), parts);
}

// The failure (the command and the encoder's last words), or empty. aspectMode 0: the set's.
inline QString Convert(const ParamTree& set, const QString& source, const QString& output,
                       int aspectMode = 0) {
    const ConvertCommand command = CommandFor(set, source, output, aspectMode);
    QFile::remove(output);
    QByteArray out;
    const int code =
        platform::Process::Execute(testsupport::ProgramFolder() + QStringLiteral("rovezovav"),
                                   command.arguments, &out, 300000);
    if (code != 0)
        return QStringLiteral("%1\n%2").arg(command.text, QString::fromUtf8(out.right(1500)));
    return {};
}

} // namespace rowconversion
