#include "platform/TextFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace platform {

bool TextFile::Read(const QString& path, QString& text, Encoding& encoding) {
    if (!QFileInfo(path).isFile())
        return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = f.readAll();
    if (bytes.startsWith("\xFF\xFE")) {
        encoding = Encoding::Utf16LeBom;
        QStringDecoder dec(QStringDecoder::Utf16LE, QStringDecoder::Flag::Stateless);
        text = dec.decode(QByteArrayView(bytes).sliced(2));
    } else if (bytes.startsWith("\xEF\xBB\xBF")) {
        encoding = Encoding::Utf8Bom;
        text = QString::fromUtf8(QByteArrayView(bytes).sliced(3));
    } else {
        encoding = Encoding::Utf8;
        text = QString::fromUtf8(bytes);
    }
    return true;
}

QByteArray TextFile::Encode(const QString& text, Encoding encoding) {
    switch (encoding) {
    case Encoding::Utf16LeBom: {
        QByteArray out("\xFF\xFE", 2);
        QStringEncoder enc(QStringEncoder::Utf16LE, QStringEncoder::Flag::Stateless);
        out += enc.encode(text);
        return out;
    }
    case Encoding::Utf8Bom:
        return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    case Encoding::Utf8:
        break;
    }
    return text.toUtf8();
}

bool TextFile::Write(const QString& path, const QString& text, Encoding encoding) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = Encode(text, encoding);
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

} // namespace platform
