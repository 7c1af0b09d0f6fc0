#pragma once
// Loader and holder of one parameter set read from a parameter-set file: section "allset"
// (numbersofnodes, values, TargetType) and one section "node%d" per cell.
#include "engine/ParamCell.h"
#include "platform/PrivateProfile.h"

#include <QHash>
#include <QString>

// strCelltName -> node id ("%d") of the file loaded last by any CMpegStructs. Only the
// user-interface thread loads sets, so only it touches this map.
extern QHash<QString, QString> g_ParamIdMap;

class CMpegStructs {
public:
    // Guards against broken files: far above what any real set holds, low enough that such a
    // file loads at once instead of eating memory.
    static constexpr int kMaxNodes = 10000;
    static constexpr int kMaxChoices = 1000;

    CMpegStructs() = default;
    virtual ~CMpegStructs();
    CMpegStructs(const CMpegStructs&) = delete;
    CMpegStructs& operator=(const CMpegStructs&) = delete;

    // Replaces the held tree by the file's and rebuilds g_ParamIdMap. A missing file is no
    // error: the tree is then the root alone (LoadError tells why).
    bool Load(const QString& path);
    // Why the file of the last Load gives no usable set (ParamSetFileProblem); empty when it
    // does.
    const QString& LoadError() const { return m_strLoadError; }

    // The held root (null before the first load). Keep a CopyParamTree of it for edits that
    // must not reach the loaded tree.
    ParamTree GetRootCell() const { return m_pRoot; }

    const ParamTree& AddChild(const ParamTree& parent, const ParamTree& child);

    QHash<QString, QString> m_Units; // switch name -> unit text
    ParamTree m_pRoot;

private:
    ParamTree ReadCell(const platform::PrivateProfileFile& file, int index);
    QString m_strLoadError;
};

// Why a data file of the program folder cannot be read: one sentence (current language)
// naming it, missing or unreadable with the system's reason; empty when it can be read.
QString DataFileProblem(const QString& path);

// Why a parameter-set file gives no usable set, one sentence naming it: it cannot be read,
// holds no parameters ([allset] numbersofnodes missing or not above 0: empty or garbage),
// lacks one of its node sections (cut short), has a cell whose switch would not stand before its
// value on the command line (CheckSwitchName; the cell's section named), or names no output
// type (TargetType). Empty when it is usable.
QString ParamSetFileProblem(const QString& path);
QString ParamSetFileProblem(const platform::PrivateProfileFile& file, const QString& path);

// Whole value texts of a parameter-set file's numbers: decimal point, optional exponent, any
// locale; the number ends where it cannot go on; no number, or one out of range, gives 0.
float ParseParamFloat(const QString& text);
