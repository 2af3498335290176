/*
 * Defines the shared settings, starting at their defaults, and a zeroed player identity.
 */
#include "core/base/config.h"

ConfigSettings Config;
PlayerIdentity Player;
