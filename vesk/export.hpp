#pragma once
// VESK_API marks what a vesk library exports: the classes and functions its headers promise, and
// the few internals their inline code calls. Everything else stays inside the library, which is
// compiled with hidden visibility. A Windows DLL exports while it is being built; its users reach
// it through the import library and need no mark of their own.
#if defined(_WIN32)
#if defined(VESK_BUILDING_DLL)
#define VESK_API __declspec(dllexport)
#else
#define VESK_API
#endif
#else
#define VESK_API __attribute__((visibility("default")))
#endif
