"""Test hosts in network namespaces: each its own namespace with one veth
into a bridge that lives in a namespace of its own, addresses 10.77.0.N/24
that exist nowhere but there. The file system is shared (a shared folder
for free). Needs root and iproute2; available() says whether it works."""

import contextlib
import os
import subprocess

SUBNET = "10.77.0"


def _ip(*args, check=True):
    return subprocess.run(["ip", *args], capture_output=True, text=True, check=check)


def available() -> bool:
    if os.geteuid() != 0:
        return False
    name = f"msprobe{os.getpid()}"
    try:
        made = _ip("netns", "add", name, check=False).returncode == 0
    except FileNotFoundError:
        return False
    if made:
        _ip("netns", "del", name, check=False)
    return made


@contextlib.contextmanager
def hosts(names):
    """{name: (namespace, address)} for each name, torn down afterwards."""
    tag = f"ms{os.getpid() % 100000}"
    bridge = f"{tag}br"
    made = []
    try:
        _ip("netns", "add", bridge)
        made.append(bridge)
        _ip("-n", bridge, "link", "add", "br0", "type", "bridge")
        _ip("-n", bridge, "link", "set", "br0", "up")
        found = {}
        for i, name in enumerate(names, start=1):
            ns = f"{tag}h{i}"
            _ip("netns", "add", ns)
            made.append(ns)
            inside, outside = f"{tag}a{i}", f"{tag}b{i}"
            _ip("link", "add", inside, "type", "veth", "peer", "name", outside)
            _ip("link", "set", inside, "netns", ns)
            _ip("link", "set", outside, "netns", bridge)
            _ip("-n", bridge, "link", "set", outside, "master", "br0", "up")
            address = f"{SUBNET}.{i}"
            _ip("-n", ns, "addr", "add", f"{address}/24", "dev", inside)
            _ip("-n", ns, "link", "set", inside, "up")
            _ip("-n", ns, "link", "set", "lo", "up")
            found[name] = (ns, address)
        yield found
    finally:
        for ns in reversed(made):
            _ip("netns", "del", ns, check=False)


def run_in(ns):
    """The command prefix that runs a program on a host."""
    return ["ip", "netns", "exec", ns]
