/*
 * Defines one numeric resource identifier, usable from C++ and resource scripts.
 */
#pragma once
#define IDI_CORVIX 101
