#!/bin/sh
# Runs a Windows test executable under wine, 32-bit unless MIDSPLIT_WINEARCH
# is win64, in a prefix private to the build tree (MIDSPLIT_WINEPREFIX, set
# by CTest), with wine's own diagnostics off and the Mono/Gecko installers
# suppressed.
: "${MIDSPLIT_WINEPREFIX:?set by the test definitions}"
export WINEPREFIX="$MIDSPLIT_WINEPREFIX"
export WINEARCH="${MIDSPLIT_WINEARCH:-win32}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=;mshtml="
exec wine "$@"
