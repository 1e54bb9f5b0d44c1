// midsplit: the Midsplit effects on audio files. The effects run in the
// tool itself (the engine is linked in); --list shows the player's modules
// from the effect table the tool is built with, and only --about loads the
// plug-in library, to show its own About text.
//
// Exit status: 0 on success, 1 on an error, 2 on a usage error; every error
// is one line on standard error.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "effects/effect_table.h"
#include "midsplit_version.h"
#include "tools/midsplit/cli/help.h"
#include "tools/midsplit/cli/options.h"
#include "tools/midsplit/cli/plugin_host.h"
#include "tools/midsplit/split.h"

namespace {

constexpr int kUsageExit = 2;

// The options that select an effect of the table.
std::string selectorOf(const EffectInfo& effect) {
    return std::string("--") + kindInfo(effect.kind).option +
           (effect.bassToSides ? std::string(" --") + kParams[ParamBassToSides].option : "");
}

// The player's modules (module i is the effect table's entry i), in the
// plug-in at `pluginPath`, with the options that select them.
void listModules(const std::string& pluginPath) {
    std::printf("Midsplit v%s (%s)\n", MIDSPLIT_VERSION, pluginPath.c_str());
    for (int i = 0; i < kPlayerModuleCount; ++i)
        std::printf("  %d  %-36s %s\n", i, kEffects[i].name, selectorOf(kEffects[i]).c_str());
}

// A parent (a daemon, cron) may start the tool with descriptors 0-2
// closed: the first files it opens would take their numbers, and standard
// output or error would then write into an input or an output.
void fillStandardDescriptors() {
    // In order, so that each open takes the lowest free number: its own.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
}

// A full disk or a closed pipe under standard output is an error like any other.
int finishStandardOutput(int code) {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return code;
    const int cause = errno;
    std::fprintf(stderr, "midsplit: cannot write to standard output: %s\n",
                 cause ? std::strerror(cause) : "write error");
    return code == 0 ? 1 : code;
}

int runCommand(int argc, char** argv) {
    CliOptions options;
    std::string error;
    if (parseOptions(argc, argv, options, error) != ParseResult::Ok) {
        std::fprintf(stderr, "midsplit: %s\n", error.c_str());
        return kUsageExit;
    }
    if (options.help) {
        std::fputs(helpText().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("midsplit %s\n%s\nLicence: %s <%s>\n", MIDSPLIT_VERSION, MIDSPLIT_COPYRIGHT,
                    MIDSPLIT_LICENSE, MIDSPLIT_LICENSE_URL);
        return 0;
    }

    if (!options.list && !options.about) return runSplit(options);

    const std::string pluginPath = options.pluginPath.empty() ? defaultPluginPath() : options.pluginPath;
    if (options.list) {
        listModules(pluginPath);
        return 0;
    }
    LoadedPlugin plugin;
    if (!openPlugin(pluginPath, plugin, error)) {
        std::fprintf(stderr, "midsplit: %s\n", error.c_str());
        return 1;
    }
    if (options.about) {
        // Without a window the plug-in writes its About text to standard output.
        winampDSPModule* module = moduleAt(plugin, 0);
        if (!module || !module->Config) {
            std::fprintf(stderr, "midsplit: the plug-in '%s' has no About text\n", plugin.path.c_str());
            return 1;
        }
        std::fflush(stdout);
        module->Config(module);
        std::fflush(stdout);
        return 0;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    fillStandardDescriptors();
    const int code = runCommand(argc, argv);
    return finishStandardOutput(code);
}
