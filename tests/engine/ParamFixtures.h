#pragma once
// Small parameter-set files written on the fly, and a recorder for message boxes.
#include "TestSupport.h"
#include "engine/MpegStructs.h"
#include "platform/MessageBox.h"
#include "platform/PrivateProfile.h"

#include <QStringList>

namespace fixtures {

// Body of a choice cell directly under the root.
inline QString Choice(const QString& name, const QStringList& entries, int sDefault,
                      const QString& extra = {}) {
    QString s = QStringLiteral("strCelltName=%1\nstrFatherName=TOP\nEnable=TRUE\nnValueType=1\n"
                               "nStrArraySize=%2\nsDefault=%3\n")
                    .arg(name)
                    .arg(entries.size())
                    .arg(sDefault);
    for (int i = 0; i < entries.size(); ++i)
        s += QStringLiteral("sValues[%1]=%2\n").arg(i).arg(entries[i]);
    return s + extra;
}

// The file "[allset]" + one "[node%d]" section per body, in order.
inline QString SetText(const QStringList& nodes, const QString& allsetExtra = {}) {
    QString s = QStringLiteral("[allset]\nnumbersofnodes=%1\n").arg(nodes.size()) + allsetExtra;
    for (int i = 0; i < nodes.size(); ++i)
        s += QStringLiteral("[node%1]\n").arg(i) + nodes[i] + u'\n';
    return s;
}

inline bool WriteText(const QString& path, const QString& text) {
    platform::FlushPrivateProfileCache();
    return testsupport::WriteBytes(path, text.toUtf8());
}

// Loads the text as a set and keeps a copy beyond the loader.
inline ParamTree LoadText(const QString& path, const QString& text) {
    if (!WriteText(path, text))
        return nullptr;
    CMpegStructs set;
    set.Load(path);
    return CopyParamTree(set.GetRootCell());
}

using testsupport::MessageRecorder;

} // namespace fixtures
