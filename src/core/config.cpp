/*
 * Defines the one settings object, which starts with its members' defaults.
 */
#include "core/config.h"

ConfigSettings Config;
