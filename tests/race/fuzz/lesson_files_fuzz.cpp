// Reads any bytes as a lesson list and as a lesson file: every count and
// field is bounded by the data there.
#include "core/base/ui_text.h"
#include "race/lessons.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool texts = (ResetUiTexts(), true);
    (void)texts;
    std::vector<LessonListEntry> entries;
    ReadLessonListBlock(data, size, entries);
    LessonDefinition definition;
    if (ReadLessonDefinitionBlock(data, size, definition)) {
        LessonRunRecord run;
        run.finishTime = definition.targets[0];
        EvaluateLesson(definition, run);
    }
    return 0;
}
