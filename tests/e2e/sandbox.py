"""First process of the e2e sandbox (run by sandbox.sh inside fresh mount, network and PID namespaces).

Prepares the namespace so that the test hosts resolve to loopback and the test CA is trusted, then
runs the given command under a private session bus. As PID 1 it reaps orphans, so processes that
outlive their parent do not linger as zombies, and when it exits the kernel ends everything else.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import fixture_site  # noqa: E402

SYSTEM_CA_BUNDLE = Path("/etc/ssl/certs/ca-certificates.crt")
SESSION_BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <servicedir>{services}</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


def run(*cmd):
    result = subprocess.run(cmd, capture_output=True)
    if result.returncode != 0:
        sys.stderr.write(result.stdout.decode(errors="replace") + result.stderr.decode(errors="replace"))
        raise SystemExit(f"sandbox: {' '.join(map(str, cmd))} failed ({result.returncode})")


def make_certs(cache: Path) -> dict:
    """A test CA and one leaf for every test host. Kept in the cache while the host list is unchanged."""
    hosts = fixture_site.ALL_HOSTS
    stamp = cache / "hosts.txt"
    files = {name: cache / name for name in ("ca.crt", "ca.key", "leaf.crt", "leaf.key")}
    if stamp.exists() and stamp.read_text() == "\n".join(hosts) and all(p.exists() for p in files.values()):
        return files
    cache.mkdir(parents=True, exist_ok=True)
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    run("openssl", "req", "-x509", *ec, "-keyout", files["ca.key"], "-out", files["ca.crt"], "-days", "3650",
        "-subj", "/CN=Veskaro Test CA", "-addext", "basicConstraints=critical,CA:TRUE",
        "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    csr = cache / "leaf.csr"
    ext = cache / "leaf.ext"
    ext.write_text("basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,keyEncipherment\n"
                   "extendedKeyUsage=serverAuth\nsubjectAltName=" + ",".join("DNS:" + h for h in hosts) + "\n")
    run("openssl", "req", *ec, "-keyout", files["leaf.key"], "-out", csr, "-subj", "/CN=" + hosts[0])
    run("openssl", "x509", "-req", "-in", csr, "-CA", files["ca.crt"], "-CAkey", files["ca.key"],
        "-CAcreateserial", "-out", files["leaf.crt"], "-days", "825", "-extfile", ext)
    stamp.write_text("\n".join(hosts))
    return files


def main() -> int:
    command = sys.argv[1:]
    if os.getpid() != 1 or not command:
        print("sandbox.py is started by sandbox.sh", file=sys.stderr)
        return 2

    # Without a second loopback address GLib's resolver (AI_ADDRCONFIG) refuses every name.
    run("ip", "link", "set", "lo", "up")
    run("ip", "addr", "add", "127.0.0.2/8", "dev", "lo")

    root = Path(tempfile.mkdtemp(prefix="veskaro-e2e-"))
    try:
        certs = make_certs(Path(os.environ["E2E_CACHE_DIR"]) / "certs")
        hosts = root / "hosts"
        hosts.write_text("127.0.0.1 localhost\n::1 localhost\n"
                         + "".join(f"127.0.0.1 {h}\n" for h in fixture_site.ALL_HOSTS))
        bundle = root / "ca-certificates.crt"
        system = SYSTEM_CA_BUNDLE.read_text() if SYSTEM_CA_BUNDLE.exists() else ""
        bundle.write_text(system + "\n" + certs["ca.crt"].read_text())
        run("mount", "--bind", str(hosts), "/etc/hosts")
        if SYSTEM_CA_BUNDLE.exists():
            run("mount", "--bind", str(bundle), str(SYSTEM_CA_BUNDLE))
        else:  # no system bundle to cover: give the folder one, in this namespace only
            run("mount", "-t", "tmpfs", "tmpfs", str(SYSTEM_CA_BUNDLE.parent))
            SYSTEM_CA_BUNDLE.write_text(bundle.read_text())

        # What the system shares with every program, minus its applications: a URL then opens only
        # through the handlers a test installs. WebKit's helpers abort without the GSettings schemas.
        share = root / "share"
        share.mkdir()
        for name in ("glib-2.0", "mime", "icons", "themes", "fonts", "X11"):
            if (Path("/usr/share") / name).exists():
                (share / name).symlink_to(Path("/usr/share") / name)
        empty = root / "empty"
        empty.mkdir()

        # The daemons get a home of their own.
        env = dict(os.environ)
        for name in ("SESSION_MANAGER", "DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE"):
            env.pop(name, None)
        daemon_home = root / "daemon-home"
        for sub in ("", "config", "data", "cache", "runtime"):
            (daemon_home / sub).mkdir(mode=0o700, exist_ok=True)
        env.update(
            E2E_SANDBOX_DIR=str(root),
            E2E_CA_CERT=str(certs["ca.crt"]),
            E2E_LEAF_CERT=str(certs["leaf.crt"]),
            E2E_LEAF_KEY=str(certs["leaf.key"]),
            HOME=str(daemon_home),
            XDG_CONFIG_HOME=str(daemon_home / "config"),
            XDG_DATA_HOME=str(daemon_home / "data"),
            XDG_CACHE_HOME=str(daemon_home / "cache"),
            XDG_RUNTIME_DIR=str(daemon_home / "runtime"),
            XDG_DATA_DIRS=str(share),
            XDG_CONFIG_DIRS=str(empty),
            NO_AT_BRIDGE="1",
        )
        # A session bus that starts no desktop services (accessibility, portals) and logs to a file.
        services = root / "dbus-services"
        services.mkdir()
        bus_config = root / "session-bus.conf"
        bus_config.write_text(SESSION_BUS_CONFIG.format(services=services))
        daemon = root / "dbus-daemon.sh"
        daemon.write_text(f'#!/bin/sh\nexec dbus-daemon "$@" 2>>"{root}/dbus-daemon.log"\n')
        daemon.chmod(0o755)
        env["E2E_DBUS_SERVICES"] = str(services)
        child = subprocess.Popen(["dbus-run-session", f"--config-file={bus_config}", f"--dbus-daemon={daemon}",
                                  "--", *command], env=env)
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            signal.signal(sig, lambda s, _f: child.send_signal(s))
        # Reap everything: our own child decides the exit code, orphans are just collected.
        while True:
            try:
                pid, status = os.wait()
            except ChildProcessError:
                return 1
            except InterruptedError:
                continue
            if pid == child.pid:
                code = os.waitstatus_to_exitcode(status)
                return code if code >= 0 else 128 - code
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
