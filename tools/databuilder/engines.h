#pragma once
// The default engines "data\engine\<car code>_default.eng", read back after writing.

bool WriteDefaultEngines();
