#include "ui/widgets/FFmpegPreView.h"

#include "app/ConfigSet.h"
#include "app/TextHelpers.h"
#include "platform/FileNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>

namespace {

// The ELF header of a file; false when it holds none of this process's class and byte order.
bool ReadElfHeader(QFile& file, Elf64_Ehdr* header) {
    static_assert(sizeof(void*) == 8, "the check reads 64-bit ELF files");
    if (file.read(reinterpret_cast<char*>(header), sizeof *header) != qint64(sizeof *header))
        return false;
    return std::memcmp(header->e_ident, ELFMAG, SELFMAG) == 0 &&
           header->e_ident[EI_CLASS] == ELFCLASS64 &&
           header->e_ident[EI_DATA] ==
               (Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? ELFDATA2LSB : ELFDATA2MSB);
}

// The machine this process runs on, from its own executable; 0 when unknown.
Elf64_Half OwnMachine() {
    static const Elf64_Half machine = [] {
        QFile self(QStringLiteral("/proc/self/exe"));
        Elf64_Ehdr header{};
        return self.open(QIODevice::ReadOnly) && ReadElfHeader(self, &header) ? header.e_machine
                                                                              : Elf64_Half(0);
    }();
    return machine;
}

// The library of Debian's package that the preview library is built on, and the package.
constexpr char kPlayerLibrary[] = "libmpv.so.2";
constexpr char kPlayerPackage[] = "libmpv2";

// Whether the loader's refusal of an existing preview library lies with the system: another
// library it names (the player library, or one that one needs in turn), a player function it
// lacks, or the player library that cannot be loaded on its own.
bool SystemPlayerMissing(const QString& libraryPath, const QString& error) {
    if (!QFileInfo::exists(libraryPath))
        return false;
    if (!error.startsWith(libraryPath + u':') || error.contains(QLatin1String("libmpv.so")) ||
        error.contains(QLatin1String("symbol: mpv_")))
        return true;
    void* player = dlopen(kPlayerLibrary, RTLD_LAZY | RTLD_LOCAL);
    if (!player)
        return true;
    dlclose(player);
    return false;
}

} // namespace

CFFmpegPreView::~CFFmpegPreView() {
    // Only a player this binding started is ended: another binding in the process may share it.
    if (m_bInitCalled && m_pfnPlayerQuit)
        m_pfnPlayerQuit();
}

QString CFFmpegPreView::CheckLibraryFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString noLibrary = LangText(QStringLiteral("@314"));
    Elf64_Ehdr header{};
    if (!ReadElfHeader(file, &header) || header.e_type != ET_DYN ||
        (OwnMachine() != 0 && header.e_machine != OwnMachine()) ||
        header.e_phentsize != sizeof(Elf64_Phdr))
        return noLibrary;
    const quint64 size = quint64(file.size());
    // The loader maps every loadable part from the file; it must all be there.
    quint64 needed = header.e_phoff + quint64(header.e_phnum) * sizeof(Elf64_Phdr);
    if (needed <= size && file.seek(qint64(header.e_phoff))) {
        for (int i = 0; i < header.e_phnum; ++i) {
            Elf64_Phdr ph{};
            if (file.read(reinterpret_cast<char*>(&ph), sizeof ph) != qint64(sizeof ph))
                return noLibrary;
            if (ph.p_type != PT_LOAD)
                continue;
            if (ph.p_offset + ph.p_filesz < ph.p_offset)
                return noLibrary;
            needed = std::max<quint64>(needed, ph.p_offset + ph.p_filesz);
        }
    }
    if (needed > size)
        return SubstituteText(LangText(QStringLiteral("@313")),
                              {QString::number(size), QString::number(needed)});
    return {};
}

QString CFFmpegPreView::LoadErrorText(const QString& libraryPath) const {
    if (m_strLoadError.isEmpty())
        return {};
    static const QString player = QString::fromLatin1(kPlayerPackage);
    const QString remedy = m_bPlayerMissing
                               ? SubstituteText(LangText(QStringLiteral("@507")), {player, player})
                               : LangText(QStringLiteral("@506"));
    return SubstituteText(LangText(QStringLiteral("@312")), {libraryPath}) + u'\n' +
           m_strLoadError + QStringLiteral("\n\n") + remedy;
}

bool CFFmpegPreView::Load(const QString& libraryPath) {
    if (m_hModule)
        return true;
    m_strLoadError.clear();
    m_bPlayerMissing = false;
    // Only an absolute path: the normal library search would find any libpreview.so.
    if (libraryPath.isEmpty() || !QFileInfo(libraryPath).isAbsolute())
        return false;
    m_strLoadError = CheckLibraryFile(libraryPath);
    if (!m_strLoadError.isEmpty())
        return false;
    dlerror(); // a stale error must not pass for this one
    void* h = dlopen(QFile::encodeName(libraryPath).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char* why = dlerror();
        m_strLoadError = QString::fromLocal8Bit(why ? why : "dlopen failed");
        m_bPlayerMissing = SystemPlayerMissing(libraryPath, m_strLoadError);
        return false;
    }
    // Without player_init it is no player: refused like a library that cannot be loaded.
    dlerror();
    if (!dlsym(h, "player_init")) {
        const char* why = dlerror();
        m_strLoadError = QString::fromLocal8Bit(why ? why : "player_init is missing");
        return false;
    }
    m_hModule = h;
    auto find = [h](auto& slot, const char* name) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(h, name));
    };
    find(m_pfnPlayerInit, "player_init");
    find(m_pfnPlayerStart, "player_start");
    find(m_pfnPlayerPause, "player_pause");
    find(m_pfnPlayerSeek, "player_seek");
    find(m_pfnPlayerStop, "player_stop");
    find(m_pfnPlayerResize, "player_resize");
    find(m_pfnPlayerGetPos, "player_getpos");
    find(m_pfnPlayerQuit, "player_quit");
    return true;
}

bool CFFmpegPreView::Init(qint64 window) {
    if (!m_pfnPlayerInit)
        return false;
    m_bInitCalled = true;
    return m_pfnPlayerInit(window) >= 0;
}

bool CFFmpegPreView::Start(const QString& path) {
    if (!m_pfnPlayerStart || path.isEmpty())
        return false;
    // The whole path, never cut: a shortened path would name another file.
    const QByteArray encoded = platform::EncodeFileName(
        QDir::isAbsolutePath(path) ? path : QDir::currentPath() + u'/' + path);
    return m_pfnPlayerStart(encoded.constData()) >= 0;
}

bool CFFmpegPreView::Pause() {
    return m_pfnPlayerPause && m_pfnPlayerPause() >= 0;
}

bool CFFmpegPreView::Seek(int percent) {
    return m_pfnPlayerSeek && m_pfnPlayerSeek(percent) >= 0;
}

bool CFFmpegPreView::Stop() {
    return m_pfnPlayerStop && m_pfnPlayerStop() >= 0;
}

bool CFFmpegPreView::Resize(qint64 window) {
    return m_pfnPlayerResize && m_pfnPlayerResize(window) >= 0;
}

bool CFFmpegPreView::GetPos(int& position, int& duration) {
    position = -1;
    duration = -1;
    return m_pfnPlayerGetPos && m_pfnPlayerGetPos(&position, &duration) >= 0;
}
