#include "HelperLocation.h"

#include <climits>
#include <cstdlib>

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

namespace osk::web
{

namespace
{
    // Any function of this module will do; its address tells the loader which file we are.
    void moduleAnchor() {}

    std::string pathOfRunningExecutable()
    {
        char buffer[PATH_MAX];
        const auto n = ::readlink ("/proc/self/exe", buffer, sizeof (buffer) - 1);

        if (n <= 0)
            return {};

        return std::string (buffer, (std::size_t) n);
    }

    std::string pathOfThisModule()
    {
        Dl_info info {};
        link_map* map = nullptr;

        // The main program's link map has an empty name (dladdr would substitute argv[0],
        // which may be relative to a directory we are no longer in).
        if (::dladdr1 (reinterpret_cast<void*> (&moduleAnchor), &info,
                       reinterpret_cast<void**> (&map), RTLD_DL_LINKMAP) != 0
            && map != nullptr && map->l_name != nullptr && map->l_name[0] != '\0')
        {
            if (char* resolved = ::realpath (map->l_name, nullptr))
            {
                std::string result (resolved);
                std::free (resolved);
                return result;
            }
        }

        return pathOfRunningExecutable();
    }
}

std::string getHelperProgramPath()
{
    const auto module = pathOfThisModule();
    const auto slash = module.rfind ('/');

    if (slash == std::string::npos)
        return {};

    return module.substr (0, slash + 1) + helperProgramName;
}

} // namespace osk::web
