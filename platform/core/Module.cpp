/*
 * Wraps dlopen, dlsym and dlclose behind the handheld's library calls, turning module names into
 * native file names first, and finds the module that holds a given address.
 */
#include "platform/core/Module.h"

#include "platform/core/Files.h"
#include "platform/core/Process.h"
#include "platform/core/Strings.h"

#include <dlfcn.h>
#include <string>

HINSTANCE LoadLibrary(std::u16string_view path)
{
    // MapModuleName splits at both kinds of slash, so it may run before the backslashes are
    // replaced: A\X.dll becomes A\X.so, then A/X.so.
    const std::string file = NativePath(Replaced(MapModuleName(path), u"\\", u"/"));
    return static_cast<HINSTANCE>(::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL));
}

BOOL FreeLibrary(HINSTANCE module)
{
    if (!module)
        return FALSE;
    return ::dlclose(module) == 0 ? TRUE : FALSE;
}

void* GetProcAddress(HINSTANCE module, const char* name)
{
    if (!module || !name)
        return nullptr;
    return ::dlsym(module, name);
}

HINSTANCE GetModuleHandleOf(const void* address)
{
    Dl_info info {};
    if (!address || ::dladdr(address, &info) == 0 || !info.dli_fname)
        return nullptr;
    if (GetModuleFileName(address) == GetModuleFileName())
        return nullptr;
    // RTLD_NOLOAD finds the loaded module without loading it; the extra count is given back.
    void* handle = ::dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        ::dlclose(handle);
    // Valid only while another load keeps the module.
    return static_cast<HINSTANCE>(handle);
}
