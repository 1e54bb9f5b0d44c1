#include "player_plugin/about.h"

#include "player_plugin/callbacks.h"
#include "midsplit_version.h"
#include "platform/platform.h"

const char aboutText[] =
    "dsp_midsplit v" MIDSPLIT_VERSION "\n"
    "Written by the Midsplit developers.\n"
    "Source, manual and issues come with the distribution (README.md).\n"
    "\n"
    "The center extraction follows an earlier frequency-domain filter that "
    "separates what both channels share from what they do not.";

// Runs on whatever thread the player uses for Config, possibly while audio is
// being processed: it touches no engine state and takes no lock.
void showAbout(winampDSPModule* this_mod) {
    showMessageBox(this_mod ? this_mod->hwndParent : nullptr, aboutText, "About");
}
