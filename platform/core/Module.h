#pragma once
// Loading shared modules (the handheld's libraries) and finding what they export.

#include "platform/core/Types.h"

#include <string_view>

// A loaded shared module (the handheld's instance handle of a library); nullptr is none.
struct ModuleObject;
using HINSTANCE = ModuleObject*;
using HMODULE = HINSTANCE;

// Loads the module at path (mapped with MapModuleName, so "X.dll" loads "X.so") with its own
// symbols kept to itself; loading one twice counts twice. nullptr when it cannot be loaded.
HINSTANCE LoadLibrary(std::u16string_view path);
// Unloads it when every load of it was freed. FALSE for nullptr.
BOOL FreeLibrary(HINSTANCE module);
// The address of an exported function or object, or nullptr.
void* GetProcAddress(HINSTANCE module, const char* name);
// The loaded module that contains address (the program itself gives nullptr); it is not
// loaded once more.
HINSTANCE GetModuleHandleOf(const void* address);
