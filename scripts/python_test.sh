#!/bin/bash
# The Python module's tests (python/tests, Debian's pytest) against the
# package as a user installs it: `pip install --no-build-isolation ./python`
# into a virtual environment over the system interpreter (/usr/bin/python3,
# with Debian's numpy and distributed). Needs the native build's file tool,
# which the module is compared with. The tests: about 40 s on 2 cores,
# after the pip build.
set -euo pipefail
cd "$(dirname "$0")/.."
venv=build/python-venv
log=build/python-install.log
echo "== python: pip install --no-build-isolation ./python (log: $log)"
[ -x "$venv/bin/python" ] || /usr/bin/python3 -m venv --system-site-packages "$venv"
install=("$venv/bin/pip" install --no-build-isolation --no-index --force-reinstall --no-deps ./python)
# From a read-only python/ where a private mount namespace can be had (as
# root): the install must write nothing into the checkout.
if unshare -m --propagation private sh -c 'mount --bind -o ro python python' 2>/dev/null; then
  echo "   (python/ mounted read-only for the install)"
  install=(unshare -m --propagation private sh -c 'mount --bind -o ro python python && exec "$@"' sh "${install[@]}")
fi
"${install[@]}" > "$log" 2>&1 || {
  tail -40 "$log"
  exit 1
}
echo "== python: pytest python/tests"
status=0
(cd build && MIDSPLIT_TOOL="$PWD/native/bin/midsplit" "python-venv/bin/python" -m pytest -q -p no:cacheprovider \
  ../python/tests) || status=$?
# pytest's 5 means that nothing was collected: a broken suite, not a pass.
[ "$status" -ne 5 ] || { echo "python: pytest collected no tests" >&2; exit 1; }
exit "$status"
