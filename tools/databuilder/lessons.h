#pragma once
// Writes the default training lessons into data\training: the lesson list,
// one lesson file, English text and picture per lesson.
bool WriteDefaultLessons();
