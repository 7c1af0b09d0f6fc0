#pragma once
// Rewrites the "-s WxH" option of a row for its aspect mode 1..7: stretch, crop to fill, or
// fit inside the target with bars (centred or on one side), always adding "-aspect".
#include <QString>

QString ApplyAspectMode(const QString& sourceSize, const QString& options, int aspectMode);
