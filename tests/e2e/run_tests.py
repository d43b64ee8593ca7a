"""Runs the e2e tests inside the sandbox (started through sandbox.sh; see README.md here).

  run_tests.py --exe PATH --app-version VERSION --app-identifier ID [--mock-capture-exe PATH]
               [--shell-exe PATH] [--suite program|links|pages|shell|instance|downloads|hardening|permissions|offline|browser|installed|all] [--artifacts DIR] [-k PATTERN]
               [--locale NAME]

The version and identifier are the ones in config/identity.hpp; CTest passes them as CMake read them.
The program runs with LANG and LC_ALL set to --locale (default: $E2E_LOCALE, else C.UTF-8); a locale
that is not installed fails the run rather than falling back to C unseen.

Ends with a line "N passed, N failed, N skipped".
"""

import argparse
import locale
import os
import shutil
import sys
import tempfile
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import harness  # noqa: E402

SUITES = {"program": ["test_program"], "links": ["test_links", "test_outside_bar"], "pages": ["test_pages"],
          "shell": ["test_shell"], "instance": ["test_instance"], "downloads": ["test_downloads"],
          "installed": ["test_installed"], "hardening": ["test_hardening"],
          "permissions": ["test_permissions"], "offline": ["test_offline"],
          "browser": ["test_browser"]}
# Suites that "all" leaves out: "installed" needs the program as the package installs it.
NOT_IN_ALL = {"installed"}


class Result(unittest.TextTestResult):
    """Counts outcomes, subtests included, and keeps a screenshot of each failure."""

    def __init__(self, *a, **kw):
        super().__init__(*a, **kw)
        self.passed = 0

    def _failed(self, test):
        hook = getattr(test, "on_failure", None)
        if hook is None and hasattr(test, "test_case"):
            hook = getattr(test.test_case, "on_failure", None)
        try:
            if hook:
                hook()
        except Exception as e:  # a failed screenshot must not hide the failure itself
            print(f"    (no screenshot: {e})", file=sys.stderr)

    def addSuccess(self, test):
        super().addSuccess(test)
        self.passed += 1

    def addFailure(self, test, err):
        self._failed(test)
        super().addFailure(test, err)

    def addError(self, test, err):
        self._failed(test)
        super().addError(test, err)

    def addSubTest(self, test, subtest, err):
        if err is not None:
            self._failed(test)
        super().addSubTest(test, subtest, err)


def locale_installed(name):
    """Whether the C library can switch to `name`; this process's own locale is left as it was."""
    saved = locale.setlocale(locale.LC_ALL)
    try:
        locale.setlocale(locale.LC_ALL, name)
        return True
    except locale.Error:
        return False
    finally:
        locale.setlocale(locale.LC_ALL, saved)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--app-version", required=True, help="APP_VERSION of config/identity.hpp")
    parser.add_argument("--app-identifier", required=True, help="APP_IDENTIFIER of config/identity.hpp")
    parser.add_argument("--mock-capture-exe")
    parser.add_argument("--shell-exe", help="the shell's new-window test program (tests/shell)")
    parser.add_argument("--suite", choices=[*SUITES, "all"], default="all")
    parser.add_argument("--artifacts")
    parser.add_argument("-k", dest="patterns", action="append", default=[])
    parser.add_argument("--locale", default=os.environ.get("E2E_LOCALE", "C.UTF-8"),
                        help="LANG and LC_ALL of the program under test")
    args = parser.parse_args()

    if not locale_installed(args.locale):
        print(f"the locale {args.locale} is not installed (tools/install-deps.sh generates it)",
              file=sys.stderr)
        print("0 passed, 1 failed")
        return 1
    os.environ["E2E_LOCALE"] = args.locale  # read by desktop.Program, inherited by helpers

    exe = Path(args.exe)
    if not exe.is_file():
        print(f"the program is not built: {exe}", file=sys.stderr)
        print("0 passed, 1 failed")
        return 1
    if args.shell_exe and not Path(args.shell_exe).is_file():
        print(f"the shell test program is not built: {args.shell_exe}", file=sys.stderr)
        print("0 passed, 1 failed")
        return 1
    artifacts = Path(args.artifacts or tempfile.mkdtemp(prefix="veskaro-e2e-artifacts-"))
    shutil.rmtree(artifacts, ignore_errors=True)  # only this run's homes, logs and screenshots
    harness.E2ETestCase.exe = str(exe.resolve())
    harness.E2ETestCase.app_version = args.app_version
    harness.E2ETestCase.app_identifier = args.app_identifier
    harness.E2ETestCase.mock_capture_exe = str(Path(args.mock_capture_exe or exe.with_name(
        "veskaro-desktop-mock-capture")).resolve())
    harness.E2ETestCase.shell_exe = str(Path(args.shell_exe or exe.parent / "tests" / "shell" /
                                             "shell_new_window").resolve())

    loader = unittest.TestLoader()
    loader.testNamePatterns = [f"*{p}*" for p in args.patterns] or None
    modules = [m for name, ms in SUITES.items()
               if args.suite == name or (args.suite == "all" and name not in NOT_IN_ALL) for m in ms]
    suite = unittest.TestSuite(loader.loadTestsFromName(m) for m in modules)

    env = harness.Environment(artifacts)
    started = time.monotonic()
    try:
        env.start()
        harness.E2ETestCase.env = env
        print(f"artifacts (program homes, stderr, screenshots of failures): {artifacts}", flush=True)
        print(f"locale of the program: {args.locale}", flush=True)
        result = unittest.TextTestRunner(resultclass=Result, verbosity=2, stream=sys.stdout).run(suite)
    finally:
        env.stop()
    failed = len(result.failures) + len(result.errors) + len(result.unexpectedSuccesses)
    print(f"e2e {args.suite}: {time.monotonic() - started:.0f} s")
    print(f"{result.passed} passed, {failed} failed, {len(result.skipped)} skipped")
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
