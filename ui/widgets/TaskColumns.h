#pragma once
// The columns of the task list, and the text colours of a row in a run (red in the low byte).
#include <QtGlobal>

enum TaskColumn : int {
    COL_NAME = 0,
    COL_SIZE,
    COL_FOLDER,
    COL_STATUS,
    COL_OUTPUT,
    COL_PROFILE,
    COL_SUMMARY,
    COL_ID, // hidden: the row's task id as decimal text
};

inline constexpr quint32 kRowColorConverting = 0x93B129;
inline constexpr quint32 kRowColorCompleted = 0x808080;
inline constexpr quint32 kRowColorFailed = 0xFF0000;
