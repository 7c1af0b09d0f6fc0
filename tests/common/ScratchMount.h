#pragma once
// A small file system mounted on a new folder for a test's life: a read-only one, or FAT (which
// takes no ":" in a name). Mounting needs root, as CI has; elsewhere Path() is empty and Why()
// says why, for the test to skip.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <unistd.h>

namespace testsupport {

class ScratchMount {
public:
    enum class Kind { ReadOnly, Fat };

    ScratchMount(Kind kind, const QString& parent) {
        const QString path = parent + (kind == Kind::ReadOnly ? "/read-only" : "/fat");
        if (::geteuid() != 0) {
            m_why = QStringLiteral("mounting a file system needs root");
            return;
        }
        QDir().mkpath(path);
        if (kind == Kind::ReadOnly) {
            if (!Run("mount", {"-t", "tmpfs", "-o", "ro,size=1m", "kesra-test", path}))
                return;
        } else {
            const QString image = parent + "/fat.img";
            QFile file(image);
            if (!file.open(QIODevice::WriteOnly) || !file.resize(8 << 20)) {
                m_why = image + ": " + file.errorString();
                return;
            }
            file.close();
            // The kernel's vfat where it has one, else the FUSE one.
            if (!Run("mkfs.vfat", {image}) ||
                (!Run("mount", {"-o", "loop", image, path}) &&
                 !Run("fusefat", {"-o", "rw+", image, path})))
                return;
        }
        m_path = path;
        m_why.clear();
    }
    ~ScratchMount() {
        if (!m_path.isEmpty())
            Run("umount", {m_path});
    }
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;

    QString Path() const { return m_path; }
    QString Why() const { return m_why; }

private:
    bool Run(const QString& name, const QStringList& args) {
        const QString program = QStandardPaths::findExecutable(
            name, {"/usr/local/sbin", "/usr/local/bin", "/usr/sbin", "/usr/bin", "/sbin", "/bin"});
        if (program.isEmpty()) {
            m_why = name + " is not installed (scripts/setup installs it)";
            return false;
        }
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, args);
        if (p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit &&
            p.exitCode() == 0)
            return true;
        m_why = name + " " + args.join(' ') + ": " + QString::fromLocal8Bit(p.readAll()).trimmed();
        return false;
    }

    QString m_path;
    QString m_why;
};

} // namespace testsupport
