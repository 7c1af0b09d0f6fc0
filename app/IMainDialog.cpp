#include "app/IMainDialog.h"

namespace {
MainDialogFactory g_factory;
}

IMainDialog::~IMainDialog() = default;

void SetMainDialogFactory(MainDialogFactory factory) {
    g_factory = std::move(factory);
}

std::unique_ptr<IMainDialog> CreateMainDialog() {
    return g_factory ? g_factory() : nullptr;
}
