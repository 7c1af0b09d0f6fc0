// Loading a parameter-set file (CMpegStructs::Load) at growing sizes, against reading the same
// file once with a plain line reader. Load time should grow with the number of nodes, not with
// its square: the per-node time stays flat and the ratio to the plain reader stays put.
// Usage: bench_paramset_load [rounds=5] [nodes...=500 2000 5000]
#include "engine/MpegStructs.h"
#include "platform/PrivateProfile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A set like the shipped ones, scaled up: choice cells of 17 keys each, ten children per cell,
// parents before their children.
QByteArray SetFile(int nodes) {
    QByteArray s = "[allset]\r\nnumbersofnodes=" + QByteArray::number(nodes) +
                   "\r\nvalues=\r\nTargetType=mp4\r\n";
    for (int i = 0; i < nodes; ++i) {
        const QByteArray n = QByteArray::number(i);
        const QByteArray father = i < 10 ? "TOP" : "c" + QByteArray::number(i / 10 - 1);
        s += "\r\n[node" + n + "]\r\nstrCelltName=c" + n + "\r\nstrShowName=Cell " + n +
             "\r\nstrFatherName=" + father + "\r\nstrLocal=1," + n +
             "\r\nAlowEdit=1\r\nUsedType=0\r\nEnable=TRUE\r\nnValueType=1\r\nnLevel=1\r\n"
             "nUserMode=1\r\nnStrArraySize=4\r\nsValues[0]=|same as source\r\n"
             "sValues[1]=a|A\r\nsValues[2]=b|B\r\nsValues[3]=c|C\r\nsDefault=0\r\n"
             "Help=Help text of cell " +
             n + ".\r\n";
    }
    return s;
}

// The reference: the file read once, each line split into section, key and value.
qsizetype PlainRead(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    QHash<QString, QHash<QString, QString>> sections;
    QHash<QString, QString>* current = nullptr;
    const QString text = QString::fromUtf8(f.readAll());
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            current = &sections[line.sliced(1, line.size() - 2).toString().toCaseFolded()];
        } else if (const qsizetype eq = line.indexOf(u'='); current && eq > 0) {
            current->insert(line.left(eq).trimmed().toString().toCaseFolded(),
                            line.sliced(eq + 1).trimmed().toString());
        }
    }
    return sections.size();
}

// Milliseconds of one call, median of rounds; each round starts from the file on disk.
template <typename F> double Time(int rounds, F&& f) {
    std::vector<double> ms;
    for (int r = 0; r < rounds; ++r) {
        platform::FlushPrivateProfileCache();
        QElapsedTimer t;
        t.start();
        f();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    return Median(ms);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    std::vector<int> sizes;
    for (int i = 2; i < argc; ++i)
        sizes.push_back(std::max(1, atoi(argv[i])));
    if (sizes.empty())
        sizes = {500, 2000, 5000};

    QTemporaryDir dir;
    std::printf("%8s %12s %14s %12s %10s\n", "nodes", "load ms", "per node us", "plain ms",
                "load/plain");
    std::vector<double> perNode, loads;
    for (int nodes : sizes) {
        const QString path = dir.filePath(QStringLiteral("set%1.ini").arg(nodes));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(SetFile(nodes)) < 0)
            return 1;
        f.close();
        int cells = 0;
        const double load = Time(rounds, [&] {
            CMpegStructs set;
            set.Load(path);
            cells = int(g_ParamIdMap.size());
        });
        const double plain = Time(rounds, [&] { PlainRead(path); });
        if (cells != nodes) {
            std::fprintf(stderr, "loaded %d cells of %d\n", cells, nodes);
            return 1;
        }
        loads.push_back(load);
        perNode.push_back(load * 1000 / nodes);
        std::printf("%8d %12.1f %14.2f %12.1f %10.2f\n", nodes, load, perNode.back(), plain,
                    load / plain);
    }
    if (perNode.size() > 1)
        std::printf("%d nodes against %d (%.0fx the nodes): %.1fx the time, %.2fx the time per "
                    "node (linear: 1x)\n",
                    sizes.back(), sizes.front(), double(sizes.back()) / sizes.front(),
                    loads.back() / loads.front(), perNode.back() / perNode.front());
    return 0;
}
