/*
 * Defines the one shared service table, its entries null until filled.
 */
#include "ui/toolkit_services.h"

ToolkitServices Toolkit;
