// Marks the library's entry points; the linker's version script hides everything else.
#pragma once

#define JW_EXPORT extern "C" __attribute__((visibility("default")))
