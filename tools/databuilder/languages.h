#pragma once
// The language files of the default data besides English.

bool WriteLanguages();
