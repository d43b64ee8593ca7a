#!/usr/bin/env python3
"""Checks the Windows installer under Wine, in a Wine prefix of its own.

usage: check_installer.py resources|lifecycle|runtime --installer SETUP.EXE --program EXE ...

resources: the installer's version block, manifest and icon read back with pefile.
lifecycle: the missing-runtime message of an install without /S, read and answered; a silent
  install (files byte for byte, shortcuts, uninstall key), the installed program starting into its
  missing-runtime dialog and closed by a second install, the desktop shortcut on request, a silent
  uninstall that keeps the user's data, an upgrade over an older build in a folder given with /D=
  that keeps the state file and that a copy which will not close stops, and a newer installed
  version that makes this one refuse.
runtime: the runtime check finds a runtime registered per user or per machine, and none when the
  keys are missing or name the removed version 0.0.0.0.
"""
import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import uuid
import xml.etree.ElementTree as ElementTree

UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall"
RUNTIME_KEY = r"Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
EXIT_OLDER_VERSION = 3
EXIT_PROGRAM_RUNNING = 4
# The installer's word when the runtime is missing, with the product's name in its place.
MISSING_RUNTIME_MESSAGE = (
    "Для работы {0} нужна среда выполнения Microsoft Edge WebView2, а на этом компьютере её нет."
    "\n\nОткрыть страницу загрузки на сайте Microsoft? Установка {0} продолжится; программа "
    "заработает, когда среда выполнения будет установлена.")
# The message box's Yes button.
IDYES = 6
# How long a step may take before the check gives up on it, in seconds.
PATIENCE = 60
# The shell link's AppUserModel property set and the identifier's id in it.
APP_USER_MODEL_FORMAT = uuid.UUID("9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3")
APP_USER_MODEL_ID = 5
# What Wine logs (with WINEDEBUG=fixme+shell) when a shell link's property store is given a value
# it will not keep.
WINE_LINK_PROPERTY_STUB = "fixme:shell:propertystore_SetValue"

failures = []


def expected_failure(what, reason):
    """A check this system cannot make, said as such rather than passed."""
    print(f"xfail {what} ({reason})", flush=True)


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)


def constant(path, name):
    match = re.search(name + r' = "([^"]*)";', open(path, encoding="utf-8").read())
    if not match:
        sys.exit(f"{name} not in {path}")
    return match.group(1)


class Wine:
    """Runs programs in the installer tests' own prefix, and maps its paths to the host's."""

    def __init__(self, wine_run):
        self.prefix = os.path.join(tempfile.gettempdir(), f"veskaro-wine-installer-{os.getuid()}")
        self.environment = dict(os.environ, VESKARO_WINEPREFIX=self.prefix, WINEPREFIX=self.prefix,
                                WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
        # The server stays up between the steps (it would end three seconds after the last Wine
        # process, and starting it again with its services costs seconds each time).
        os.makedirs(self.prefix, exist_ok=True)
        subprocess.run(["wineserver", "-p"], env=self.environment, check=True)
        # Makes the prefix the first time.
        subprocess.run([wine_run, "cmd", "/c", "exit", "0"], env=self.environment, check=True,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        users = os.path.join(self.prefix, "drive_c", "users")
        user = os.environ.get("USER") or next(u for u in os.listdir(users) if u != "Public")
        self.profile = os.path.join(users, user)

    def run(self, *arguments, timeout=PATIENCE, debug="-all"):
        return subprocess.run(["wine", *arguments], env=dict(self.environment, WINEDEBUG=debug),
                              timeout=timeout, stdin=subprocess.DEVNULL, capture_output=True)

    def start(self, *arguments):
        return subprocess.Popen(["wine", *arguments], env=self.environment,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE)

    def host_path(self, windows_path):
        drive, rest = windows_path[0].lower(), windows_path[3:].replace("\\", "/")
        if drive == "z":
            return "/" + rest
        path = os.path.join(self.prefix, "drive_" + drive)
        # Wine keeps the names' case as made; look each part up without it.
        for part in filter(None, rest.split("/")):
            names = {n.lower(): n for n in os.listdir(path)} if os.path.isdir(path) else {}
            path = os.path.join(path, names.get(part.lower(), part))
        return path

    def registry_values(self, key, *options):
        result = self.run("reg", "query", key, *options)
        if result.returncode != 0:
            return None
        values = {}
        for line in result.stdout.decode("utf-8", "replace").splitlines():
            match = re.match(r"^\s+(\S+)\s+(REG_\w+)\s+(.*?)\s*$", line)
            if match:
                name, kind, value = match.groups()
                values[name] = int(value, 16) if kind == "REG_DWORD" else value
        return values

    def stop(self):
        subprocess.run(["wineserver", "-k"], env=self.environment, check=False)


def wait_until(condition, seconds=PATIENCE):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.25)
    return condition()


def read_shell_link(path):
    """The target, working folder, icon and AppUserModelID (None when absent) of a .lnk file."""
    data = open(path, "rb").read()
    flags = struct.unpack_from("<I", data, 0x14)[0]
    icon_index = struct.unpack_from("<i", data, 0x38)[0]
    position, link = 0x4C, {"target": None, "icon": None, "working": None, "app_id": None}
    if flags & 0x1:  # HasLinkTargetIDList
        position += 2 + struct.unpack_from("<H", data, position)[0]
    if flags & 0x2:  # HasLinkInfo: the local base path, in the system's code page
        size, header, info_flags, _, base = struct.unpack_from("<IIIII", data, position)
        if info_flags & 0x1:
            end = data.index(b"\0", position + base)
            link["target"] = data[position + base:end].decode("cp1252")
        position += size
    for bit, name in ((0x4, None), (0x8, None), (0x10, "working"), (0x20, None), (0x40, "icon")):
        if flags & bit:
            count = struct.unpack_from("<H", data, position)[0]
            width = 2 if flags & 0x80 else 1
            text = data[position + 2:position + 2 + count * width]
            if name:
                # Some writers count the terminating NUL in.
                link[name] = text.decode("utf-16-le" if width == 2 else "cp1252").rstrip("\0")
            position += 2 + count * width
    link["icon"] = (link["icon"], icon_index)
    while position + 8 <= len(data):
        size, signature = struct.unpack_from("<II", data, position)
        if size < 8:
            break
        if signature == 0xA0000009:  # PropertyStoreDataBlock
            link["app_id"] = app_user_model_id(data[position + 8:position + size])
        position += size
    return link


def app_user_model_id(store):
    position = 0
    while position + 24 <= len(store):
        storage_size, version = struct.unpack_from("<I4s", store, position)
        if storage_size == 0:
            break
        format_id = uuid.UUID(bytes_le=store[position + 8:position + 24])
        value = position + 24
        while format_id == APP_USER_MODEL_FORMAT and value + 4 <= position + storage_size:
            value_size = struct.unpack_from("<I", store, value)[0]
            if value_size == 0:
                break
            pid, kind = struct.unpack_from("<IxH", store, value + 4)
            if pid == APP_USER_MODEL_ID and kind == 31:  # VT_LPWSTR
                length = struct.unpack_from("<I", store, value + 13)[0]
                return store[value + 17:value + 17 + 2 * length].decode("utf-16-le").rstrip("\0")
            value += value_size
        position += storage_size
    return None


def same_bytes(first, second):
    try:
        return open(first, "rb").read() == open(second, "rb").read()
    except OSError:
        return False


class Installation:
    def __init__(self, wine, arguments):
        self.wine, self.arguments = wine, arguments
        self.product = constant(arguments.identity, "PRODUCT_NAME")
        self.version = constant(arguments.identity, "APP_VERSION")
        self.identifier = constant(arguments.identity, "APP_IDENTIFIER")
        self.program_name = constant(arguments.identity, "PACKAGE_NAME") + ".exe"
        self.state_file_name = constant(arguments.window_state, "DEFAULT_WINDOW_STATE_FILE_NAME")
        self.key = UNINSTALL_KEY + "\\" + self.identifier
        defines = open(arguments.defines, encoding="utf-8").read()

        def defined(name):
            return re.search(rf'^!define {name} "([^"]*)"$', defines, re.M).group(1)
        self.instance_window = [defined("INSTANCE_WINDOW_CLASS"), defined("INSTANCE_WINDOW_NAME")]
        self.download_page = defined("WEBVIEW2_DOWNLOAD_PAGE")
        local = os.path.join(wine.profile, "AppData", "Local")
        self.default_folder = os.path.join(local, "Programs", self.product)
        self.shortcut = os.path.join(wine.profile, "AppData", "Roaming", "Microsoft", "Windows",
                                     "Start Menu", "Programs", self.product + ".lnk")
        self.desktop_shortcut = os.path.join(wine.profile, "Desktop", self.product + ".lnk")
        self.state_folder = os.path.join(wine.profile, "AppData", "Roaming", self.identifier)
        self.profile_folder = os.path.join(local, self.identifier)

    def windows_folder(self):
        return "C:\\users\\" + os.path.basename(self.wine.profile) + \
            "\\AppData\\Local\\Programs\\" + self.product

    def windows_program(self):
        return self.windows_folder() + "\\" + self.program_name

    def forget_everything(self):
        """Whatever an earlier, interrupted run left in the prefix."""
        self.wine.run("reg", "delete", self.key, "/f")
        for folder in (self.default_folder, self.state_folder, self.profile_folder,
                       self.wine.host_path(r"C:\VeskaroCustom"),
                       self.wine.host_path(r"C:\VeskaroElsewhere")):
            shutil.rmtree(folder, ignore_errors=True)
        for shortcut in (self.shortcut, self.desktop_shortcut):
            if os.path.exists(shortcut):
                os.remove(shortcut)

    def install(self, installer, *options):
        return self.wine.run(installer, "/S", *options).returncode

    def uninstall_key(self):
        return self.wine.registry_values(self.key)

    def uninstall_quietly(self, *options):
        """Runs the key's quiet uninstall command and waits until the key and files are gone."""
        values = self.uninstall_key() or {}
        command = values.get("QuietUninstallString", "")
        match = re.match(r'^"([^"]+)" /S$', command)
        check(match is not None, f"the quiet uninstall command is the uninstaller with /S: {command!r}")
        if not match:
            return None
        folder = os.path.dirname(self.wine.host_path(match.group(1)))
        # The uninstaller runs a copy of itself from the temporary folder and returns at once.
        self.wine.run(match.group(1), "/S", *options)
        wait_until(lambda: not os.path.exists(folder) and self.uninstall_key() is None)
        return folder

    def build_variant(self, work, version, marker):
        """An installer of another version whose program file carries a marker, so that which
        build's files are in place can be told apart."""
        program = os.path.join(work, f"program-{version}.exe")
        shutil.copyfile(self.arguments.program, program)
        with open(program, "ab") as out:
            out.write(marker)
        defines = open(self.arguments.defines, encoding="utf-8").read()
        replacements = {"VERSION": version, "VERSION_QUAD": version + ".0",
                        "SOURCE_PROGRAM": program,
                        "OUTPUT_FILE": os.path.join(work, f"setup-{version}.exe")}
        for name, value in replacements.items():
            defines, count = re.subn(rf'^!define {name} ".*"$', f'!define {name} "{value}"',
                                     defines, flags=re.M)
            if count != 1:
                sys.exit(f"{self.arguments.defines} has no {name}")
        path = os.path.join(work, f"defines-{version}.nsh")
        open(path, "w", encoding="utf-8").write(defines)
        subprocess.run([self.arguments.makensis, "-V1", "-NOCD", f"-DVESKARO_DEFINES={path}",
                        self.arguments.script], cwd=os.path.dirname(self.arguments.script),
                       check=True)
        return replacements["OUTPUT_FILE"], program


def check_shortcut(setup, path, name, install_log, shortcuts_made=1):
    """The shortcut's target, icon, working folder and AppUserModelID, read from the file."""
    check(os.path.isfile(path), f"{name} is made")
    if not os.path.isfile(path):
        return
    windows_program = setup.windows_program()
    link = read_shell_link(path)
    check((link["target"] or "").lower() == windows_program.lower(),
          f"{name} starts the installed program: {link['target']}")
    check(((link["icon"][0] or "").lower(), link["icon"][1]) == (windows_program.lower(), 0),
          f"{name} shows the program's first icon: {link['icon']}")
    check((link["working"] or "").lower() == setup.windows_folder().lower(),
          f"{name} starts in the installed folder: {link['working']}")
    carries = f"{name} carries the AppUserModelID {setup.identifier}: {link['app_id']}"
    log = install_log.decode("utf-8", "replace")
    if link["app_id"] is None and WINE_LINK_PROPERTY_STUB in log:
        # Wine 8's shell link answers the property store's SetValue and Commit with success but
        # keeps nothing, and its IShellLinkDataList::AddDataBlock is a stub too: the saved file
        # has no PropertyStoreDataBlock. What can be seen is that the installer called both on
        # each shortcut it made; the value is read from the file only on Windows.
        calls = re.findall(r"propertystore_(\w+)", log)
        check(calls == ["SetValue", "Commit"] * shortcuts_made,
              f"the installer sets and commits each shortcut's AppUserModelID: {calls}")
        expected_failure(carries, "Wine's shell link saves no property store")
    else:
        check(link["app_id"] == setup.identifier, carries)


def record_opened_addresses(setup, work):
    """Points Wine's web browser at a script that records the addresses it is given; returns the
    function that reads them."""
    log, recorder = os.path.join(work, "opened.log"), os.path.join(work, "record-address.sh")
    open(log, "w").close()
    with open(recorder, "w", encoding="utf-8") as script:
        script.write(f"#!/bin/sh\nprintf '%s\\n' \"$@\" >>'{log}'\n")
    os.chmod(recorder, 0o755)
    setup.wine.run("reg", "add", r"HKCU\Software\Wine\WineBrowser", "/v", "Browsers", "/t",
                   "REG_SZ", "/d", recorder, "/f")
    return lambda: open(log, encoding="utf-8").read().splitlines()


def check_missing_runtime_message(setup, opened):
    """Started without /S where no runtime is registered, the installer says so in its first
    message box, and Yes opens Microsoft's download page in the browser."""
    installer = setup.wine.start(setup.arguments.installer)
    try:
        answered = setup.wine.run(setup.arguments.helper, "answer-message", str(PATIENCE),
                                  str(IDYES), timeout=PATIENCE + 10)
        shown = answered.stdout.decode("utf-8", "replace")
        check(answered.returncode == 0, "without /S and without a runtime a message box shows")
        expected = MISSING_RUNTIME_MESSAGE.format(setup.product)
        check(f"title: Установка {setup.product}\n" in shown, "under the installer's Russian title")
        check("text: " + expected + "\n" in shown, f"it says the runtime is missing: {shown!r}")
        check(wait_until(lambda: setup.download_page in opened()),
              f"Yes opens {setup.download_page} in the browser: {opened()}")
    finally:
        # The wizard it goes on to is not part of this check.
        installer.kill()
        installer.wait()


def check_fresh_install(setup):
    a, wine = setup.arguments, setup.wine
    # Wine reports the shell link property store's calls it does not carry out.
    installed = wine.run(a.installer, "/S", debug="-all,fixme+shell")
    check(installed.returncode == 0, "a silent install ends with status 0")
    folder = setup.default_folder
    program = os.path.join(folder, setup.program_name)
    check(same_bytes(program, a.program), "the installed program is byte-identical to the built one")
    check(same_bytes(os.path.join(folder, "WebView2Loader.dll"), a.loader),
          "the loader is installed beside it, byte-identical")
    check(os.path.isfile(os.path.join(folder, "uninstall.exe")), "the uninstaller is installed")
    check(sorted(os.listdir(folder)) == sorted([setup.program_name, "WebView2Loader.dll",
                                                "uninstall.exe"]),
          f"nothing else is in the folder: {sorted(os.listdir(folder))}")

    windows_folder, windows_program = setup.windows_folder(), setup.windows_program()
    check_shortcut(setup, setup.shortcut, "the Start-menu shortcut", installed.stderr)
    check(not os.path.exists(setup.desktop_shortcut), "no desktop shortcut unless it is asked for")

    values = setup.uninstall_key() or {}
    size = sum(os.path.getsize(os.path.join(folder, n)) for n in os.listdir(folder))
    expected = {
        "DisplayName": setup.product,
        "DisplayVersion": setup.version,
        "Publisher": setup.product,
        "DisplayIcon": windows_program + ",0",
        "InstallLocation": windows_folder,
        "UninstallString": f'"{windows_folder}\\uninstall.exe"',
        "QuietUninstallString": f'"{windows_folder}\\uninstall.exe" /S',
    }
    for name, value in expected.items():
        check(values.get(name, "").lower() == value.lower(),
              f"the uninstall key's {name} is {value!r}: {values.get(name)!r}")
    check(abs(values.get("EstimatedSize", -10) - size / 1024) <= 2,
          f"its EstimatedSize is the folder's size in KiB ({size / 1024:.0f}): "
          f"{values.get('EstimatedSize')}")
    return program


def check_installed_program_starts_and_closes_for_a_reinstall(setup, program):
    """Without a runtime, the installed program's start ends in its missing-runtime dialog; an
    install while it waits there asks it to close through its single-instance window."""
    child = setup.wine.start(program)
    found = wait_until(lambda: child.poll() is None and subprocess.run(
        ["xdotool", "search", "--onlyvisible", "--name", f"^{setup.product}$"],
        capture_output=True).returncode == 0)
    check(found, "the installed program starts and shows its missing-runtime dialog")
    if found:
        check(setup.install(setup.arguments.installer) == 0,
              "installing again while it runs ends with status 0")
        check(child.poll() is not None, "the running copy was asked to close, and ended")
        check(same_bytes(program, setup.arguments.program), "the program file is in place again")
    if child.poll() is None:
        child.kill()
    child.wait()


def check_desktop_shortcut_on_request(setup):
    """/DESKTOPSHORTCUT makes the desktop shortcut too, like the box on the components page."""
    installed = setup.wine.run(setup.arguments.installer, "/S", "/DESKTOPSHORTCUT",
                               debug="-all,fixme+shell")
    check(installed.returncode == 0, "a silent install with /DESKTOPSHORTCUT ends with status 0")
    check_shortcut(setup, setup.desktop_shortcut, "the desktop shortcut", installed.stderr,
                   shortcuts_made=2)


def check_uninstall_keeps_data(setup):
    os.makedirs(setup.state_folder, exist_ok=True)
    state = os.path.join(setup.state_folder, setup.state_file_name)
    open(state, "w", encoding="utf-8").write('{"kept": true}\n')
    os.makedirs(setup.profile_folder, exist_ok=True)
    profile_file = os.path.join(setup.profile_folder, "profile-marker")
    open(profile_file, "w", encoding="utf-8").write("kept\n")
    folder = setup.uninstall_quietly()
    check(folder is not None and not os.path.exists(folder),
          "a silent uninstall removes the installed folder")
    check(not os.path.exists(setup.shortcut), "and the Start-menu shortcut")
    check(not os.path.exists(setup.desktop_shortcut), "and the desktop shortcut")
    check(setup.uninstall_key() is None, "and the uninstall key")
    check(os.path.isfile(state) and os.path.isfile(profile_file),
          "and keeps the user's state file and web profile")


def check_a_copy_that_will_not_close_stops_the_upgrade(setup, program, older_program):
    """A window that stands in for the running copy's single-instance window but ignores WM_CLOSE:
    after its wait the silent installer gives up with its own status and changes nothing."""
    holder = subprocess.Popen(["wine", setup.arguments.helper, "hold-window",
                               *setup.instance_window], env=setup.wine.environment,
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL)
    try:
        ready = holder.stdout.readline().strip() == b"ready"
        check(ready, "a stand-in copy that will not close holds the single-instance window")
        if ready:
            check(setup.install(setup.arguments.installer) == EXIT_PROGRAM_RUNNING,
                  "installing while it runs ends with the status for a copy that did not close")
            check(same_bytes(program, older_program), "and leaves the installed program as it was")
            check((setup.uninstall_key() or {}).get("DisplayVersion") == "1.0.2",
                  "and the uninstall key too")
    finally:
        holder.stdin.close()
        try:
            holder.wait(timeout=PATIENCE)
        except subprocess.TimeoutExpired:
            holder.kill()
            holder.wait()


def check_upgrade_and_refusal(setup, work):
    a = setup.arguments
    older, older_program = setup.build_variant(work, "1.0.2", b"older build")
    newer, newer_program = setup.build_variant(work, "99.0.0", b"newer build")
    # Wine quotes an argument that holds a space, and /D= takes the rest of the line unquoted.
    custom = r"C:\VeskaroCustom"
    check(setup.install(older, "/D=" + custom) == 0, "an older build installs into /D=")
    folder = setup.wine.host_path(custom)
    program = os.path.join(folder, setup.program_name)
    check(same_bytes(program, older_program), "the older build's program is in the /D= folder")
    state = os.path.join(setup.state_folder, setup.state_file_name)
    state_before = open(state, "rb").read()

    check_a_copy_that_will_not_close_stops_the_upgrade(setup, program, older_program)

    elsewhere = r"C:\VeskaroElsewhere"
    check(setup.install(a.installer, "/D=" + elsewhere) == 0,
          "this version installs over the older one")
    check(same_bytes(program, a.program), "in the same folder, replacing the older program")
    check(not os.path.exists(setup.wine.host_path(elsewhere)),
          "and not in another folder given with /D=")
    check((setup.uninstall_key() or {}).get("DisplayVersion") == setup.version,
          "the uninstall key names this version")
    check(open(state, "rb").read() == state_before, "the user's state file is kept as it was")
    check(setup.install(a.installer) == 0, "the same version installs over itself")

    check(setup.install(newer) == 0, "a newer build installs over this one")
    check(setup.install(a.installer) == EXIT_OLDER_VERSION,
          "this version refuses to install over the newer one, with its own status")
    check(same_bytes(program, newer_program), "and leaves the newer program in place")
    check((setup.uninstall_key() or {}).get("DisplayVersion") == "99.0.0",
          "and the newer version in the uninstall key")
    setup.uninstall_quietly("/REMOVEDATA")
    check(not os.path.exists(folder), "the /D= folder goes with the uninstall")
    check(not os.path.exists(setup.state_folder) and not os.path.exists(setup.profile_folder),
          "and with /REMOVEDATA the user's state and web profile go too")


def lifecycle(arguments):
    wine = Wine(arguments.wine_run)
    setup = Installation(wine, arguments)
    work = tempfile.mkdtemp(prefix="veskaro-installer-")
    try:
        setup.forget_everything()
        started = time.monotonic()
        opened = record_opened_addresses(setup, work)
        check_missing_runtime_message(setup, opened)
        program = check_fresh_install(setup)
        check_installed_program_starts_and_closes_for_a_reinstall(setup, program)
        check_desktop_shortcut_on_request(setup)
        check_uninstall_keeps_data(setup)
        check(opened() == [setup.download_page],
              f"the silent installs opened nothing, though the runtime is missing: {opened()}")
        print(f"time install, start and uninstall: {time.monotonic() - started:.1f} s")
        started = time.monotonic()
        check_upgrade_and_refusal(setup, work)
        print(f"time upgrade and refusal: {time.monotonic() - started:.1f} s")
    finally:
        setup.forget_everything()
        wine.run("reg", "delete", r"HKCU\Software\Wine\WineBrowser", "/v", "Browsers", "/f")
        wine.stop()
        shutil.rmtree(work, ignore_errors=True)


def runtime(arguments):
    wine = Wine(arguments.wine_run)
    work = tempfile.mkdtemp(prefix="veskaro-runtime-probe-")
    probe = os.path.join(work, "probe.exe")
    subprocess.run([arguments.makensis, "-V1", "-NOCD", f"-DOUTPUT_FILE={probe}",
                    f"-DRUNTIME_CHECK={arguments.runtime_check}", arguments.probe], check=True)
    user_key = "HKCU\\Software\\" + RUNTIME_KEY
    machine_key = "HKLM\\SOFTWARE\\" + RUNTIME_KEY
    keys = ((user_key, ()), (machine_key, ("/reg:32",)), (machine_key, ("/reg:64",)))

    def found():
        result_file = os.path.join(work, "found.txt")
        if os.path.exists(result_file):
            os.remove(result_file)
        wine.run(probe, "Z:" + result_file.replace("/", "\\"))
        return open(result_file, encoding="utf-8").read() if os.path.exists(result_file) else None

    def clear():
        for key, view in keys:
            wine.run("reg", "delete", key, "/f", *view)

    def register(key, view, version):
        wine.run("reg", "add", key, "/v", "pv", "/t", "REG_SZ", "/d", version, "/f", *view)

    try:
        clear()
        check(found() == "found:", "no runtime is found when its keys are missing")
        register(user_key, (), "120.0.2210.91")
        check(found() == "found:120.0.2210.91", "a runtime registered for the user is found")
        clear()
        # A 64-bit Windows keeps the per-machine runtime's key in the 32-bit view.
        register(machine_key, ("/reg:32",), "121.0.2277.83")
        check(found() == "found:121.0.2277.83", "a runtime registered for the machine is found")
        clear()
        register(machine_key, ("/reg:32",), "0.0.0.0")
        register(user_key, (), "0.0.0.0")
        check(found() == "found:", "a removed runtime (version 0.0.0.0) is not found")
    finally:
        clear()
        wine.stop()
        shutil.rmtree(work, ignore_errors=True)


def resources(arguments):
    import pefile

    version = constant(arguments.identity, "APP_VERSION")
    product = constant(arguments.identity, "PRODUCT_NAME")
    pe = pefile.PE(arguments.installer)
    check(pe.FILE_HEADER.Machine == pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"],
          "the installer is an x86-64 program")
    check(pe.OPTIONAL_HEADER.Subsystem == pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_GUI"],
          "for the GUI subsystem")
    fixed = pe.VS_FIXEDFILEINFO[0]
    numbers = tuple(int(n) for n in (version + ".0").split("."))
    check((fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF, fixed.FileVersionLS >> 16,
           fixed.FileVersionLS & 0xFFFF) == numbers, f"its file version is {version}.0")
    check((fixed.ProductVersionMS >> 16, fixed.ProductVersionMS & 0xFFFF,
           fixed.ProductVersionLS >> 16, fixed.ProductVersionLS & 0xFFFF) == numbers,
          f"its product version is {version}.0")
    strings = {}
    for info in pe.FileInfo[0]:
        for table in getattr(info, "StringTable", []):
            strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
    for name, value in (("ProductName", product), ("CompanyName", product),
                        ("FileVersion", version), ("ProductVersion", version),
                        ("FileDescription", "Установка " + product)):
        check(strings.get(name) == value, f"its {name} is {value!r}: {strings.get(name)!r}")

    manifests, icons = [], 0
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for entry in kind.directory.entries:
            for language in entry.directory.entries:
                data = pe.get_data(language.data.struct.OffsetToData, language.data.struct.Size)
                if kind.id == pefile.RESOURCE_TYPE["RT_MANIFEST"]:
                    manifests.append(data)
                elif kind.id == pefile.RESOURCE_TYPE["RT_GROUP_ICON"]:
                    icons += 1
    check(len(manifests) == 1, "it has one manifest")
    check(icons >= 1, "and an icon")
    if manifests:
        root = ElementTree.fromstring(manifests[0])
        levels = [e.get("level") for e in root.iter() if e.tag.endswith("requestedExecutionLevel")]
        check(levels == ["asInvoker"], f"it asks for no elevation: {levels}")
        aware = [e.text for e in root.iter() if e.tag.endswith("}dpiAware")]
        check(aware == ["true"], f"it is DPI-aware: {aware}")
        systems = [e.get("Id") for e in root.iter() if e.tag.endswith("supportedOS")]
        check("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}" in systems,
              f"it declares Windows 10 and later among its systems: {systems}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("what", choices=("resources", "lifecycle", "runtime"))
    for name in ("installer", "program", "loader", "script", "defines", "runtime-check", "probe",
                 "identity", "window-state", "wine-run", "makensis", "helper"):
        parser.add_argument("--" + name, required=True)
    arguments = parser.parse_args()
    {"resources": resources, "lifecycle": lifecycle, "runtime": runtime}[arguments.what](arguments)
    if failures:
        print(f"{len(failures)} check(s) failed", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
