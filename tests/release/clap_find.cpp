// A CLAP host's search, as hosts do it on Linux: every *.clap in the folders
// of CLAP_PATH (':'-separated), then ~/.clap and /usr/lib/clap; each is
// loaded and its plug-ins listed as "<file>\t<id>\t<name>\t<vendor>\t<version>".
// Exit status 1 when a file does not load or gives no factory.
#include <clap/clap.h>
#include <dirent.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<std::string> searchFolders() {
    std::vector<std::string> folders;
    if (const char* path = std::getenv("CLAP_PATH")) {
        std::string rest = path;
        for (size_t colon; (colon = rest.find(':')) != std::string::npos; rest.erase(0, colon + 1))
            folders.push_back(rest.substr(0, colon));
        folders.push_back(rest);
    }
    if (const char* home = std::getenv("HOME")) folders.push_back(std::string(home) + "/.clap");
    folders.push_back("/usr/lib/clap");
    return folders;
}

bool list(const std::string& file) {
    void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) return std::fprintf(stderr, "%s: %s\n", file.c_str(), dlerror()), false;
    const auto* entry = static_cast<const clap_plugin_entry_t*>(dlsym(library, "clap_entry"));
    bool ok = entry && entry->init(file.c_str());
    const auto* factory = ok ? static_cast<const clap_plugin_factory_t*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID))
                             : nullptr;
    ok = factory != nullptr;
    for (uint32_t i = 0; ok && i < factory->get_plugin_count(factory); ++i) {
        const clap_plugin_descriptor_t* d = factory->get_plugin_descriptor(factory, i);
        std::printf("%s\t%s\t%s\t%s\t%s\n", file.c_str(), d->id, d->name, d->vendor ? d->vendor : "",
                    d->version ? d->version : "");
    }
    if (entry && factory) entry->deinit();
    if (!ok) std::fprintf(stderr, "%s: no CLAP plug-in factory\n", file.c_str());
    dlclose(library);
    return ok;
}

}  // namespace

int main() {
    bool ok = true;
    for (const std::string& folder : searchFolders()) {
        DIR* dir = opendir(folder.c_str());
        if (!dir) continue;
        while (const dirent* e = readdir(dir)) {
            const std::string name = e->d_name;
            if (name.size() > 5 && name.compare(name.size() - 5, 5, ".clap") == 0) ok = list(folder + "/" + name) && ok;
        }
        closedir(dir);
    }
    return ok ? 0 : 1;
}
