#pragma once
// Shows what an engine function reported as failed, in the box it is told in: OK alone, no
// caption. Nothing for no failure.
#include "engine/Failure.h"
#include "platform/MessageBox.h"

inline void ShowFailure(const Failure& failure) {
    if (failure)
        platform::ShowMessageBox(failure.text, QString(), platform::MB_OK, failure.icon);
}
