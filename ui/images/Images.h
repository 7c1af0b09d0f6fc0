#pragma once
// The program's pictures: button images (normal and hover), the preview panel's picture and
// the window icon, drawn as SVG files in the program folder's "images/" and rendered at the
// requested pixel size. A missing or broken file gives a simple drawn stand-in.
#include <QIcon>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <utility>

namespace Images {

// The old resource numbers, kept as the image ids.
enum ImageId : int {
    kIconApp = 128,
    kBmpPreview = 131,
    kImgAddFile = 144,
    kImgAddFileHot = 145,
    kImgDelete = 146,
    kImgDeleteHot = 147,
    kImgProperty = 148,
    kImgPropertyHot = 149,
    kImgTaskInfo = 150,
    kImgTaskInfoHot = 151,
    kImgExit = 152,
    kImgExitHot = 153,
    kImgConvertSelected = 154,
    kImgConvertSelectedHot = 155,
    kImgConvertAll = 156,
    kImgConvertAllHot = 157,
    kImgStopConvert = 158,
    kImgStopConvertHot = 159,
    kImgPlay = 163,
    kImgPlayHot = 164,
    kImgPause = 165,
    kImgPauseHot = 166,
    kImgStop = 167,
    kImgStopHot = 168,
    kImgSetStart = 169,
    kImgSetStartHot = 170,
    kImgSetStop = 171,
    kImgSetStopHot = 172,
    // The program's own file-type icons of the task list (no old resource of theirs).
    kImgFileVideo = 200,
    kImgFileAudio = 201,
};

// Every image id, ascending.
QList<int> AllImageIds();
// "add_file.svg" ...; empty for an unknown id.
QString FileName(int id);
// Program folder + "images/" + FileName(id).
QString FilePath(int id);
// The size the window shows the image at (48 x 47 for Add File ...); empty for an unknown id.
QSize DefaultSize(int id);

// The image at `size` device-independent pixels (DefaultSize when empty), rendered for the
// screen's pixel ratio. fromFile tells whether the SVG file was used or the stand-in drawn.
QPixmap Pixmap(int id, QSize size = QSize(), bool* fromFile = nullptr);

// The image drawn from its SVG file (or the drawn stand-in) at size x dpr device pixels,
// without looking for a pre-rendered copy; the build renders those with it.
QImage RenderImage(int id, QSize size, qreal dpr, bool* fromFile = nullptr);
// Where the build puts the pre-rendered copy of an image at a device-pixel size.
QString PreRenderedPath(int id, QSize devicePixels);
// Every (image, device-pixel size) the build pre-renders: each image at its size x1 and x2,
// the window icon at its icon sizes.
QList<std::pair<int, QSize>> PreRenderedSizes();
// A button icon: the normal image, and the hover image in QIcon::Active mode (which a
// QToolButton with autoRaise shows while the mouse is over it).
QIcon ButtonIcon(int normalId, int hotId, QSize size = QSize());
// The window icon at the usual icon sizes.
QIcon WindowIcon();
// A small icon (a list row's) at its size and twice that.
QIcon SmallIcon(int id);

} // namespace Images
