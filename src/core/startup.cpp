#include "core/startup.h"

#include "core/log.h"

int TvnMain(int argc, char** argv) {
    FormatVersionText();
    ClearDebugLog();
    LogVersion();
    LogLine("EXIT");
    return 0;
}
