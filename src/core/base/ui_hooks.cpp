#include "core/base/ui_hooks.h"

UiHooks Ui;
int TranslationCodePage = 0;
